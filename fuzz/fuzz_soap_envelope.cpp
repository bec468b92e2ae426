// Whole SOAP responses on arbitrary bytes, read by the client's envelope
// reader for two registered operations of the tracking service: the
// document-style binding and the RPC binding of the same operation (its
// result an element twin), chosen by the first input byte. The reader must
// keep its limits (whatever checkXmlLimits refuses, it refuses too), refuse
// with SoapError (a fault or a call error) or give a result whose objects
// write, read and write again to the same text, and leave no contract object
// behind.

#include "ServiceDeclarations.h"
#include "soap/Envelope.h"
#include "soap/Remotable.h"
#include "soap/SoapError.h"
#include "soap/SoapXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace korva::soap;

namespace {

// Small enough limits that the fuzzer reaches them.
XmlLimits limits()
{
    XmlLimits l;
    l.maxBytes = 64 * 1024;
    l.maxDepth = 48;
    l.maxElements = 5000;
    return l;
}

std::optional<OperationBinding> documentBinding;
std::optional<OperationBinding> rpcBinding;

bool verbose = false; // FUZZ_SOAP_ENVELOPE_VERBOSE: say whether each input was read

void fail(const char *what, const QByteArray &in, const QByteArray &out)
{
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", what, in.constData(), out.constData());
    std::abort();
}

// An object of the result: written, read back and written again alike.
void checkObject(const SoapValue &value, const QByteArray &in)
{
    const auto *object = std::get_if<RemotablePtr>(&value);
    if (!object || !*object)
        return;
    QByteArray written;
    try {
        written = toXml(**object);
    } catch (const SoapError &e) {
        fail("a result read could not be written", in, e.message().toUtf8());
    }
    RemotablePtr again;
    try {
        again = fromXml(written, (*object)->typeInfo());
    } catch (const SoapError &e) {
        fail("written XML could not be read again", in,
             written + "\n  error: " + e.message().toUtf8());
    }
    const QByteArray rewritten = toXml(*again);
    if (rewritten != written)
        fail("written XML reads into a different object", written, rewritten);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    verbose = qEnvironmentVariableIsSet("FUZZ_SOAP_ENVELOPE_VERBOSE");
    korva::services::WSIntegracaoRavex::registerService();
    documentBinding = describeOperation(QStringLiteral("SiviraFullWebServiceSoap"),
                                        QStringLiteral("sgrRetornaReservasCliente"));
    rpcBinding = describeOperation(QStringLiteral("SiviraFullWebServiceHttpGet"),
                                   QStringLiteral("sgrRetornaReservasCliente"));
    if (!documentBinding->document || rpcBinding->document) {
        std::fprintf(stderr, "the chosen operations are not one document, one RPC\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The whole input is the answer; its first byte picks the binding.
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    const OperationBinding &binding = size && (data[0] & 1) ? *rpcBinding : *documentBinding;
    bool withinLimits = true;
    try {
        checkXmlLimits(xml, limits());
    } catch (const SoapError &) {
        withinLimits = false;
    }
    {
        std::optional<CallResult> response;
        try {
            response = readResponse(binding, xml, QStringLiteral("fuzz"), limits());
        } catch (const SoapError &e) {
            if (verbose)
                std::fprintf(stderr, "refused: %s\n", e.what());
        }
        if (response && verbose)
            std::fprintf(stderr, "read\n");
        if (response && !withinLimits)
            fail("a response outside the limits was read", xml, {});
        if (response) {
            checkObject(response->result, xml);
            for (const auto &[name, value] : response->outputs)
                checkObject(value, xml);
        }
    }
    if (Remotable::liveCount() != 0)
        fail("contract objects outlived the input", xml,
             QByteArray::number(Remotable::liveCount()));
    return 0;
}
