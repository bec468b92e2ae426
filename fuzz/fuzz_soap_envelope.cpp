// Whole SOAP responses on arbitrary bytes: envelopes with headers, document
// and RPC style results, faults with details. A response is read by one
// function, readResponse; it must keep the reader's limits (whatever
// checkXmlLimits refuses, it refuses too), refuse with SoapError or give an
// object that writes, reads and writes again to the same text, and leave no
// contract object behind.
//
// Until the runtime has an envelope reader of its own, the envelope is read
// as a contract of its own (Envelope, Header, Body, Fault) by the object
// reader; point readResponse at the envelope reader when it exists.

#include "soap/Registration.h"
#include "soap/Remotable.h"
#include "soap/SoapError.h"
#include "soap/SoapXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace korva::soap;

namespace {

constexpr char Unit[] = "fuzz_soap_envelope";
constexpr char EnvNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char ServiceNs[] = "http://tempuri.org/";
constexpr char DataNs[] = "http://schemas.datacontract.org/2004/07/Fuzz";
constexpr char RpcNs[] = "urn:ActionWebService";

extern const TypeInfo tEnvelope, tHeader, tBody, tFault, tDocResponse, tCarga, tItens, tItem,
    tSituacao, tRpcResponse, tCeps, tCep, tInts;

// clang-format off
const char *const situacaoMembers[] = {"Aberta", "Fechada", "Cancelada"};
const TypeInfo tSituacao = {TypeKind::Enumeration, "Situacao", Unit, nullptr, nullptr, 0,
                            XsdType::None, nullptr, situacaoMembers, 3};

const PropertyInfo itemProps[] = {
    {"Codigo", XsdType::Long, nullptr, Flags::None},
    {"Peso", XsdType::Decimal, nullptr, 5},
};
const TypeInfo tItem = {TypeKind::Class, "Item", Unit, nullptr, itemProps, 2};
const TypeInfo tItens = {TypeKind::Array, "ArrayOfItem", Unit, nullptr, nullptr, 0,
                         XsdType::User, &tItem};
const TypeInfo tInts = {TypeKind::Array, "ArrayOfint", Unit, nullptr, nullptr, 0, XsdType::Int};

// A data-contract result: optional nillable members, arrays, an enumeration.
const PropertyInfo cargaProps[] = {
    {"Numero", XsdType::Int, nullptr, 5},
    {"Nome", XsdType::String, nullptr, 5},
    {"Data", XsdType::DateTime, nullptr, 5},
    {"Situacao", XsdType::User, &tSituacao, 1},
    {"Itens", XsdType::User, &tItens, 5},
    {"Ids", XsdType::User, &tInts, 5},
    {"Ativa", XsdType::Boolean, nullptr, 1},
    {"Extra", XsdType::AnyType, nullptr, 5},
};
const TypeInfo tCarga = {TypeKind::Class, "Carga", Unit, nullptr, cargaProps,
                         int(std::size(cargaProps))};
// Document style: the response element wraps the result element.
const PropertyInfo docResponseProps[] = {{"BuscarCargaResult", XsdType::User, &tCarga, 5}};
const TypeInfo tDocResponse = {TypeKind::Class, "BuscarCargaResponse", Unit, nullptr,
                               docResponseProps, 1};

// RPC style: an unqualified return part holding an array.
const PropertyInfo cepProps[] = {
    {"cep", XsdType::String, nullptr, Flags::None},
    {"uf", XsdType::String, nullptr, Flags::None},
};
const TypeInfo tCep = {TypeKind::Class, "CepStruct", Unit, nullptr, cepProps, 2};
const TypeInfo tCeps = {TypeKind::Array, "CepStructArray", Unit, nullptr, nullptr, 0,
                        XsdType::User, &tCep};
const PropertyInfo rpcResponseProps[] = {{"return", XsdType::User, &tCeps, 9}};
const TypeInfo tRpcResponse = {TypeKind::Class, "ConsultaCepResponse", Unit, nullptr,
                               rpcResponseProps, 1};

const PropertyInfo faultProps[] = {
    {"faultcode", XsdType::String, nullptr, 8},
    {"faultstring", XsdType::String, nullptr, 8},
    {"faultactor", XsdType::String, nullptr, 9},
    {"detail", XsdType::Schema, nullptr, 9},
};
const TypeInfo tFault = {TypeKind::Class, "Fault", Unit, nullptr, faultProps, 4};

// Body parts live in their own namespaces: matched by name (reference flag).
const PropertyInfo bodyProps[] = {
    {"Fault", XsdType::User, &tFault, 1 | Flags::Reference},
    {"BuscarCargaResponse", XsdType::User, &tDocResponse, 1 | Flags::Reference},
    {"ConsultaCepResponse", XsdType::User, &tRpcResponse, 1 | Flags::Reference},
};
const TypeInfo tBody = {TypeKind::Class, "Body", Unit, nullptr, bodyProps, 3};
const TypeInfo tHeader = {TypeKind::Class, "Header", Unit, nullptr, nullptr, 0};
const PropertyInfo envelopeProps[] = {
    {"Header", XsdType::User, &tHeader, 1},
    {"Body", XsdType::User, &tBody, Flags::None},
};
const TypeInfo tEnvelope = {TypeKind::Class, "Envelope", Unit, nullptr, envelopeProps, 2};

const RegistrationStep steps[] = {
    {RegistrationOp::Type, nullptr, &tSituacao, DataNs, "Situacao", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tItem, DataNs, "Item", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tItens, DataNs, "ArrayOfItem", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tInts, "http://schemas.microsoft.com/2003/10/Serialization/Arrays",
     "ArrayOfint", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tCarga, DataNs, "Carga", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tDocResponse, ServiceNs, "BuscarCargaResponse", "",
     nullptr, 0},
    {RegistrationOp::Class, nullptr, &tCep, RpcNs, "CepStruct", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tCeps, RpcNs, "CepStructArray", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tRpcResponse, "urn:U_XVQ-IXVQCep", "ConsultaCepResponse",
     "", nullptr, 0},
    {RegistrationOp::ExternalPropName, nullptr, &tRpcResponse, "return",
     "[ArrayItemName=\"item\"]", nullptr, nullptr, 0},
    {RegistrationOp::Class, nullptr, &tFault, EnvNs, "Fault", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tBody, EnvNs, "Body", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tHeader, EnvNs, "Header", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tEnvelope, EnvNs, "Envelope", "", nullptr, 0},
};
// clang-format on

// Small enough limits that the fuzzer reaches them.
XmlLimits limits()
{
    XmlLimits l;
    l.maxBytes = 64 * 1024;
    l.maxDepth = 48;
    l.maxElements = 5000;
    return l;
}

// The one call site of the response reader.
RemotablePtr readResponse(const QByteArray &xml)
{
    return fromXml(xml, tEnvelope, limits());
}

bool verbose = false; // FUZZ_SOAP_ENVELOPE_VERBOSE: say whether each input was read

void fail(const char *what, const QByteArray &in, const QByteArray &out)
{
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", what, in.constData(), out.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    verbose = qEnvironmentVariableIsSet("FUZZ_SOAP_ENVELOPE_VERBOSE");
    runRegistration(steps, std::size(steps));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    bool withinLimits = true;
    try {
        checkXmlLimits(xml, limits());
    } catch (const SoapError &) {
        withinLimits = false;
    }
    {
        RemotablePtr response;
        try {
            response = readResponse(xml);
        } catch (const SoapError &e) {
            if (verbose)
                std::fprintf(stderr, "refused: %s\n", e.what());
        }
        if (response && verbose)
            std::fprintf(stderr, "read\n");
        if (response && !withinLimits)
            fail("a response outside the limits was read", xml, {});
        if (response) {
            QByteArray written;
            try {
                written = toXml(*response);
            } catch (const SoapError &e) {
                fail("a response read could not be written", xml, e.message().toUtf8());
            }
            RemotablePtr again;
            try {
                again = fromXml(written, tEnvelope);
            } catch (const SoapError &e) {
                fail("written XML could not be read again", xml,
                     written + "\n  error: " + e.message().toUtf8());
            }
            const QByteArray rewritten = toXml(*again);
            if (rewritten != written)
                fail("written XML reads into a different object", written, rewritten);
        }
    }
    if (Remotable::liveCount() != 0)
        fail("contract objects outlived the input", xml,
             QByteArray::number(Remotable::liveCount()));
    return 0;
}
