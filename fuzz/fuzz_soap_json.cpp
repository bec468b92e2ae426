// The SOAP call arguments as korva-soap reads them from its command line (the
// only input of a call that comes from outside): a JSON object turned into
// the arguments of a registered operation and written as the request. The
// first two input bytes pick the operation (document and RPC interfaces of
// two services), the rest is the JSON text. A JSON value that does not
// fit is refused with SoapCallError(Arguments) (by the reader, or by the
// writer for a required parameter left out); what is written is well-formed
// XML; no contract object outlives the input.

#include "ServiceDeclarations.h"
#include "soap/Envelope.h"
#include "soap/InvokeRegistry.h"
#include "soap/Remotable.h"
#include "soap/SoapCall.h"
#include "soap/SoapError.h"
#include "soap/SoapJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace korva::soap;

namespace {

std::vector<OperationBinding> *bindings = nullptr;

void fail(const char *what, const QByteArray &in, const QByteArray &out)
{
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", what, in.constData(), out.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    korva::services::WSIntegracaoRavex::registerService();
    korva::services::WSCargas::registerService();
    bindings = new std::vector<OperationBinding>;
    for (const RegisteredInterface &intf : InvokeRegistry::instance().interfaces())
        for (const RegisteredMethod &method : intf.methods)
            bindings->push_back(describeOperation(intf, method));
    if (bindings->empty()) {
        std::fprintf(stderr, "no operation registered\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const OperationBinding &binding = (*bindings)[(data[0] | data[1] << 8) % bindings->size()];
    const QByteArray text(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return 0; // korva-soap refuses it before it gets here
    {
        CallArguments arguments;
        bool accepted = true;
        try {
            arguments = argumentsFromJson(binding, doc.object());
        } catch (const SoapCallError &e) {
            if (e.kind() != SoapCallError::Arguments)
                fail("arguments refused with the wrong kind of error", text, e.message().toUtf8());
            accepted = false;
        }
        if (accepted) {
            QByteArray request;
            try {
                request = writeRequest(binding, arguments);
            } catch (const SoapCallError &e) {
                // A required parameter left out is found while writing.
                if (e.kind() != SoapCallError::Arguments)
                    fail("arguments refused with the wrong kind of error", text,
                         e.message().toUtf8());
            } catch (const SoapError &e) {
                fail("accepted arguments could not be written", text, e.message().toUtf8());
            }
            QXmlStreamReader xml(request);
            while (!request.isEmpty() && !xml.atEnd())
                xml.readNext();
            if (xml.hasError())
                fail("the request is not well-formed XML", text, request);
        }
    }
    if (Remotable::liveCount() != 0)
        fail("contract objects outlived the input", text,
             QByteArray::number(Remotable::liveCount()));
    return 0;
}
