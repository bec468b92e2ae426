#pragma once

#include "InvokeRegistry.h"
#include "Remotable.h"
#include "SoapError.h"
#include "korva_export.h"

#include <QString>
#include <map>
#include <vector>

// Calls of registered operations: what a call's request and response hold,
// read from the registries, and the errors a call can end with.

namespace korva::soap {

// A parameter or result value, held as a contract object's property is: a
// string, integer, double, boolean, decimal, date-time, variant (anyType),
// object, object array, scalar array (enumeration members as names) or held
// XML document; std::monostate is null.
using SoapValue = Remotable::Value;
// Argument values by parameter name; order does not matter.
using CallArguments = std::map<QString, SoapValue>;

struct CallResult
{
    SoapValue result; // monostate for an operation without a result
    std::map<QString, SoapValue> outputs; // out and in/out parameters by name
};

inline constexpr char SoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char SoapEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";

// One element of a request or response body: a parameter or the result.
struct MessagePart
{
    QString name; // element name
    XsdType xsd = XsdType::None;
    const TypeInfo *type = nullptr;
    ParamDirection direction = ParamDirection::In;
    int flags = Flags::None; // registered parameter flags; Flags::None when none
    QString elementNs; // namespace of the element itself (empty: unqualified)
    QString itemName; // arrays: name of the item elements
    bool isResult = false;

    bool nillable() const { return hasFlag(flags, Flags::Nillable); }
    bool optional() const { return hasFlag(flags, Flags::Optional); }
    // The part as a property description (for the value-kind helpers).
    PropertyInfo asProperty() const;
};

// How one registered operation travels: read once from the registries.
struct OperationBinding
{
    QString interfaceName;
    QString operation;
    QString nameSpace; // the interface's namespace: body wrappers live there
    QString soapAction; // the default action with the operation's name put in
    QString encoding; // character encoding of the request (registered WSDL encoding)
    bool document = false;
    QString requestElement; // wrapper of the request body: the operation's name
    QString responseElement; // wrapper of the response body: name + "Response"
    QString returnName; // result element name
    std::vector<MessagePart> inputs; // in and in/out parameters in declaration order
    std::vector<MessagePart> outputs; // the result first, then in/out and out parameters

    const MessagePart *input(const QString &name) const;
    const MessagePart *result() const;
};

// Reads the operation's binding; throws SoapError naming what is unknown.
KORVA_EXPORT OperationBinding describeOperation(const QString &interfaceName,
                                                const QString &operation);
KORVA_EXPORT OperationBinding describeOperation(const RegisteredInterface &intf,
                                                const RegisteredMethod &method);

// A SOAP fault answered by the service.
class KORVA_EXPORT SoapFault : public SoapError
{
public:
    SoapFault(const QString &context, const QString &code, const QString &codeNamespace,
              const QString &faultString, const QString &actor, const QString &detail);

    QString faultCode() const { return m_code; } // local part, e.g. "Client" or "Server.Db"
    QString faultCodeNamespace() const { return m_codeNs; }
    QString faultString() const { return m_string; }
    QString faultActor() const { return m_actor; }
    QString detail() const { return m_detail; } // the detail's content as XML text

private:
    QString m_code;
    QString m_codeNs;
    QString m_string;
    QString m_actor;
    QString m_detail;
};

// A call that failed before a SOAP answer could be read.
class KORVA_EXPORT SoapCallError : public SoapError
{
public:
    enum Kind {
        Arguments, // the arguments do not fit the operation (nothing sent)
        Transport, // connection, name lookup, TLS
        Timeout, // no complete answer in time
        HttpStatus, // an HTTP error status without a SOAP fault
        NotXml, // the answer is not well-formed XML or is refused by the reader's limits
        NotEnvelope, // XML, but not a SOAP 1.1 envelope with a body
        BadResponse, // an envelope whose body does not fit the operation
    };
    SoapCallError(Kind kind, const QString &message, int httpStatus = 0);
    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

} // namespace korva::soap
