// The table stage: the constant tables the SOAP runtime registers, written
// as C++ source.
#pragma once

#include "Layout.h"
#include "Model.h"

#include <string>
#include <vector>

namespace soapgen {

// File names of the headers written beside the services' tables.
inline constexpr const char DeclarationsHeader[] = "ServiceDeclarations.h";
inline constexpr const char TableHeader[] = "ServiceTable.h";

// <Service>.gen.cpp: the service's type, interface and registration tables
// and its functions in korva::services::<Service> (registerService,
// unregisterService, initCount, findType, findInterface).
std::string serviceTables(const ServiceLayout &layout);

// DeclarationsHeader: those functions of every service.
std::string declarationsHeader(const Model &model);

// TableHeader: korva::service_table::services, each service's name and its
// register and unregister functions, in `loadOrder`.
std::string serviceTableHeader(const std::vector<const Service *> &loadOrder);

} // namespace soapgen
