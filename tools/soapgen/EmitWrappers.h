// The wrapper stage: typed C++ wrappers over a service's contract classes and
// interfaces, in korva::services::<Service>::api.
#pragma once

#include "Layout.h"

#include <string>

namespace soapgen {

// <Service>.wrappers.h: inline classes over the contract objects and the
// generic call API.
std::string wrappersHeader(const ServiceLayout &layout);
// <Service>.wrappers.cpp: includes the header, so that the build checks it.
std::string wrappersSource(const std::string &service);
// TypedWrappers.h: the base and conversions every service's wrappers share.
std::string wrappersSupportHeader();

} // namespace soapgen
