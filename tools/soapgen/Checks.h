// The check stage: resolution of the names the descriptions use, and the
// services the build expects.
#pragma once

#include "Model.h"

#include <string>
#include <vector>

namespace soapgen {

// Resolves the types named by classes, arrays and operations: bare names in
// the line's namespace, else unique in the group (the service's scope for
// operations); "<alias>:<Name>" directly. Refuses types declared twice and
// classes deriving from themselves.
void resolve(Model &model);

// The build compiles the files of the services it names (`list`, as given
// to --services): every service the descriptions define must be among them,
// and each of them defined.
void checkServices(const Model &model, const std::string &list);

// The services in the order of `names` (first mention), those not named
// after them in definition order; with no names, definition order.
std::vector<const Service *> loadOrder(const Model &model, const std::vector<std::string> &names);

} // namespace soapgen
