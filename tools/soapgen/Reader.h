// The read stage: description files into the model (names still unresolved).
//
// Description language (line based, '#' starts a comment; a line ending in
// ':', ';', ',', '=' or '+' continues on the next):
//
//   namespace <alias> = <expr>          expr: "text" | <alias> | expr + expr
//   group <name>                        type group of the following blocks
//   default-flags <n>|none              flags of a property without a mark
//   auto-items on|off                   array properties register their item name
//   types <alias>                       the following types lie in that namespace
//     class <Name> [extends <Base>] [anonymous] [: <prop>; <prop>; ...]
//         <prop> = <name> <type> [(<mark>, ...)]...
//         marks: o (1), n (4), r (no flag word), ref (128), flags <n>, item <Name>
//     array <Name> of <type>
//     enum <Name>: <Member>, <Member>, ...
//     alias <Name> of string
//   module <Name>                       a service (the file format's keyword)
//     scope <group>[, <group>...]       where operation types are looked up
//     twins all|none                    element twin class for every class
//     interface <Name> {<GUID>}
//       namespace <expr>
//       encoding <expr>                 WSDL encoding; "" for none
//       action <expr>                   default SOAP action pattern
//       style document|rpc
//       methodinfo none|wcf|custom
//       - <Op>(<param>, ...) [-> [element] <type>]
//           <param> = [in/out|out] <name> <type> [(n)] [(unqualified)]
//         returninfo <declaration> <flags>          (custom method information)
//         paraminfo <name> <declaration> <flags>
//
// A type written bare is found in the namespace of the line that names it,
// else it must be unique in the group (in the service's scope for operations);
// "<alias>:<Name>" names a type of another namespace.
#pragma once

#include "Model.h"

#include <string>
#include <vector>

namespace soapgen {

// Adds what the file defines to `model`; namespaces defined by earlier files
// may be named. Throws Error naming the file and the statement's first line.
void readDescription(Model &model, const std::string &path);

// The names of a comma-separated list, trimmed (as the descriptions' own
// lists are split).
std::vector<std::string> splitList(const std::string &text);

} // namespace soapgen
