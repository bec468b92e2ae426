// soapgen: turns the service description files into registration tables.
//
//   soapgen --out <dir> [--services <Service>,...] [--wrappers] <file>...
//
// For every service of the descriptions it writes <dir>/<Service>.gen.cpp (the
// constant type, interface and registration tables and the service's
// register/unregister functions), one <dir>/ServiceDeclarations.h declaring
// them and <dir>/ServiceTable.h, the services in load order (the order of
// --services, else of the descriptions). The tables are plain data read by the
// SOAP runtime, so even large contracts compile quickly. With --services, the
// descriptions must define exactly the services listed (the files the build
// compiles). With --wrappers it also writes typed C++ wrappers:
// <dir>/<Service>.wrappers.h (a class per contract class and per interface, in
// korva::services::<Service>::api), <dir>/<Service>.wrappers.cpp (includes it,
// so the build checks it) and <dir>/TypedWrappers.h (what they share).
//
// Exit status: 0 done, 1 a description is wrong (the message names the file
// and the first line of the statement) or a file cannot be read or written,
// 2 bad arguments.
//
// The stages (library korva_soapgen): read (Reader.h), check (Checks.h),
// lay out each service (Layout.h), emit the tables (EmitTables.h) and the
// wrappers (EmitWrappers.h).

#include "Checks.h"
#include "EmitTables.h"
#include "EmitWrappers.h"
#include "Layout.h"
#include "Reader.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void writeIfChanged(const std::string &path, const std::string &text)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return;
        }
    }
    std::ofstream out(path, std::ios::binary);
    if (!(out << text))
        throw soapgen::Error("cannot write " + path);
}

} // namespace

int main(int argc, char **argv)
{
    std::string outDir;
    std::string services;
    bool checkServiceList = false;
    bool wrappers = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            outDir = argv[++i];
        } else if (a == "--wrappers") {
            wrappers = true;
        } else if (a == "--services" && i + 1 < argc) {
            services = argv[++i];
            checkServiceList = true;
        } else if (a.size() > 1 && a[0] == '-') {
            outDir.clear();
            break;
        } else {
            files.push_back(a);
        }
    }
    if (outDir.empty() || files.empty()) {
        std::cerr << "usage: soapgen --out <dir> [--services <Service>,...] [--wrappers] "
                     "<description>...\n";
        return 2;
    }
    try {
        soapgen::Model model;
        for (const std::string &f : files)
            soapgen::readDescription(model, f);
        soapgen::resolve(model);
        if (checkServiceList)
            soapgen::checkServices(model, services);
        for (const soapgen::Service &service : model.services) {
            const soapgen::ServiceLayout layout(service, model);
            writeIfChanged(outDir + "/" + service.name + ".gen.cpp",
                           soapgen::serviceTables(layout));
            if (wrappers) {
                writeIfChanged(outDir + "/" + service.name + ".wrappers.h",
                               soapgen::wrappersHeader(layout));
                writeIfChanged(outDir + "/" + service.name + ".wrappers.cpp",
                               soapgen::wrappersSource(service.name));
            }
        }
        if (wrappers)
            writeIfChanged(outDir + "/TypedWrappers.h", soapgen::wrappersSupportHeader());
        writeIfChanged(outDir + "/" + soapgen::DeclarationsHeader,
                       soapgen::declarationsHeader(model));
        const std::vector<std::string> order
            = checkServiceList ? soapgen::splitList(services) : std::vector<std::string>();
        writeIfChanged(outDir + "/" + soapgen::TableHeader,
                       soapgen::serviceTableHeader(soapgen::loadOrder(model, order)));
    } catch (const std::exception &e) {
        std::cerr << "soapgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
