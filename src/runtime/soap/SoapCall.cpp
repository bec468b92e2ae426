/*
 * Turns a registered interface and method into an OperationBinding, the description
 * SoapClient::call uses to write a request and read its response. The lookup by names finds both
 * registrations and passes them to the main describeOperation, which settles the names first and
 * then builds each MessagePart through makePart. The bindings keep a fixed order, result first in
 * outputs, and result() relies on it. The constructors of the two error classes stand at the end.
 */
#include "SoapCall.h"
#include "TypeRegistry.h"

namespace korva::soap {

PropertyInfo MessagePart::asProperty() const
{
    // The name is not needed by the value-kind helpers; they read the types.
    return PropertyInfo { "", xsd, type, flags };
}

// The pointer refers into inputs, so it lasts only while the binding lives and that vector is
// unchanged. The name must match in case; nullptr means no such input.
const MessagePart *OperationBinding::input(const QString &name) const
{
    for (const MessagePart &p : inputs) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

const MessagePart *OperationBinding::result() const
{
    return !outputs.empty() && outputs.front().isResult ? &outputs.front() : nullptr;
}

namespace {

const RegisteredParamInfo *paramInfo(const RegisteredMethod &m, const QString &name)
{
    for (const RegisteredParamInfo &p : m.paramInfos) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// A registered item type gives its XML name, otherwise the XSD type's name serves. Anything but an
// array yields an empty string.
QString defaultItemName(const TypeInfo *array)
{
    if (!array || array->kind != TypeKind::Array)
        return {};
    if (array->itemType)
        return TypeRegistry::instance().xmlName(array->itemType);
    return QString::fromLatin1(xsdTypeName(array->itemXsd));
}

MessagePart makePart(const RegisteredInterface &intf, const RegisteredMethod &method,
                     const QString &name, XsdType xsd, const TypeInfo *type,
                     ParamDirection direction)
{
    MessagePart part;
    part.name = name;
    part.xsd = xsd;
    part.type = type;
    part.direction = direction;
    QString declaration;
    if (const RegisteredParamInfo *info = paramInfo(method, name)) {
        part.flags = info->flags;
        declaration = info->declaration;
    }
    // The flags must already be copied from the registration here, since Unqualified decides the
    // namespace. RPC parts keep elementNs empty.
    const bool document = intf.invokeOption == InvokeOption::Document;
    if (document && !hasFlag(part.flags, Flags::Unqualified))
        part.elementNs = intf.nameSpace;
    if (type && type->kind == TypeKind::Array) {
        part.itemName = parseDeclaration(declaration).value(QStringLiteral("ArrayItemName"));
        if (part.itemName.isEmpty())
            part.itemName = defaultItemName(type);
    }
    return part;
}

} // namespace

// The method's info must be set. An external name replaces the method's own throughout: "Add"
// gives the wrapper "AddResponse" and, without a registered ReturnName, the result "AddResult" in
// document style or "return" in RPC style.
OperationBinding describeOperation(const RegisteredInterface &intf, const RegisteredMethod &m)
{
    OperationBinding b;
    b.interfaceName = intf.name;
    b.operation = m.externalName.isEmpty() ? m.name : m.externalName;
    b.nameSpace = intf.nameSpace;
    b.soapAction = intf.soapAction(b.operation);
    b.encoding = intf.wsdlEncoding.isEmpty() ? QStringLiteral("utf-8") : intf.wsdlEncoding;
    b.document = intf.invokeOption == InvokeOption::Document;
    b.requestElement = b.operation;
    b.responseElement = b.operation + QLatin1String("Response");
    // The runtime's default result name: ASMX/WCF habit for document style,
    // the SOAP encoding's habit for RPC style.
    if (m.hasMethodInfo)
        b.returnName = parseDeclaration(m.returnDeclaration).value(QStringLiteral("ReturnName"));
    if (b.returnName.isEmpty())
        b.returnName
            = b.document ? b.operation + QLatin1String("Result") : QStringLiteral("return");

    const MethodInfo &info = *m.info;
    if (info.resultXsd != XsdType::None) {
        MessagePart result
            = makePart(intf, m, b.returnName, info.resultXsd, info.resultType, ParamDirection::Out);
        // Flags::None is swapped for 0 so that none of its own bits mix with the registered return
        // flags.
        if (m.hasMethodInfo)
            result.flags = (result.flags == Flags::None ? 0 : result.flags) | m.returnFlags;
        if (b.document && !hasFlag(result.flags, Flags::Unqualified))
            result.elementNs = intf.nameSpace;
        result.isResult = true;
        b.outputs.push_back(std::move(result));
    }
    // With parameters a (in), b (in/out) and c (out), inputs become a, b and outputs become
    // result, b, c. The copy into inputs must come before the move.
    for (int i = 0; i < info.paramCount; ++i) {
        const ParamInfo &p = info.params[i];
        MessagePart part = makePart(intf, m, QString::fromUtf8(p.name), p.xsd, p.type, p.direction);
        if (p.direction != ParamDirection::Out)
            b.inputs.push_back(part);
        if (p.direction != ParamDirection::In)
            b.outputs.push_back(std::move(part));
    }
    return b;
}

OperationBinding describeOperation(const QString &interfaceName, const QString &operation)
{
    const std::optional<RegisteredInterface> intf = InvokeRegistry::instance().find(interfaceName);
    if (!intf)
        throw SoapCallError(SoapCallError::Arguments,
                            QStringLiteral("Unknown interface %1").arg(interfaceName));
    const RegisteredMethod *m = intf->method(operation);
    if (!m)
        throw SoapCallError(
            SoapCallError::Arguments,
            QStringLiteral("Interface %1 has no operation %2").arg(interfaceName, operation));
    return describeOperation(*intf, *m);
}

// The multi-argument arg() fills all places in one pass, so a "%1" inside the service's fault
// string stays as it is. Actor and detail are left out of the message and reached through their
// accessors.
SoapFault::SoapFault(const QString &context, const QString &code, const QString &codeNamespace,
                     const QString &faultString, const QString &actor, const QString &detail)
    : SoapError(QStringLiteral("%1: SOAP fault %2: %3").arg(context, code, faultString))
    , m_code(code)
    , m_codeNs(codeNamespace)
    , m_string(faultString)
    , m_actor(actor)
    , m_detail(detail)
{ }

SoapCallError::SoapCallError(Kind kind, const QString &message, int httpStatus)
    : SoapError(message)
    , m_kind(kind)
    , m_status(httpStatus)
{ }

} // namespace korva::soap
