// The SOAP XML reader on arbitrary bytes, against a small contract that has
// every value kind, arrays, an enumeration, a derived class and recursion.
// It either reads an object or refuses with SoapError; what it reads writes
// back to XML that reads and writes again to the same text; no contract
// object outlives the input.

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

// Builds a contract by hand from static tables and drives the XML reader and writer with it.
// Property tables point at type descriptions and these point back at property tables; the
// registration steps tie each type to a namespace and name. The steps run once at start-up, before
// the first input, and every input is then read as a Sample, the type that reaches most of the
// others through its properties.
constexpr char Unit[] = "fuzz_soap_reader";
constexpr char Ns[] = "urn:fuzz";
constexpr char OtherNs[] = "urn:other";

// Declared ahead because the tables form a cycle: nodeProps needs tNodes, tNodes needs tNode, and
// tNode needs nodeProps. Without extern each const here would be a definition.
extern const TypeInfo tItem, tItems, tInts, tColor, tSample, tDerived, tNode, tNodes, tBytes;

// clang-format off
const char *const colorMembers[] = {"Red", "Green", "Blue"};
// The trailing 3 is the length of colorMembers, kept by hand: a new colour needs both changed.
const TypeInfo tColor = {TypeKind::Enumeration, "Color", Unit, nullptr, nullptr, 0,
                         XsdType::None, nullptr, colorMembers, 3};

const PropertyInfo itemProps[] = {
    {"Code", XsdType::Int, nullptr, Flags::None},
    {"Name", XsdType::String, nullptr, 5},
};
const TypeInfo tItem = {TypeKind::Class, "Item", Unit, nullptr, itemProps, 2};
const TypeInfo tItems = {TypeKind::Array, "ArrayOfItem", Unit, nullptr, nullptr, 0,
                         XsdType::User, &tItem};
const TypeInfo tInts = {TypeKind::Array, "ArrayOfint", Unit, nullptr, nullptr, 0, XsdType::Int};
const TypeInfo tBytes = {TypeKind::Array, "StreamBody", Unit, nullptr, nullptr, 0,
                         XsdType::UnsignedByte};
const PropertyInfo derivedProps[] = {{"Extra", XsdType::String, nullptr, 1}};
// The parent is tItem, so derivedProps lists only what Derived adds to it.
const TypeInfo tDerived = {TypeKind::Class, "Derived", Unit, &tItem, derivedProps, 1};

// Children leads back to Node through tNodes, so the types set no bound on nesting; only the
// reader's depth limit does.
const PropertyInfo nodeProps[] = {
    {"Label", XsdType::String, nullptr, 1},
    {"Children", XsdType::User, &tNodes, 1},
};
const TypeInfo tNode = {TypeKind::Class, "Node", Unit, nullptr, nodeProps, 2};
const TypeInfo tNodes = {TypeKind::Array, "ArrayOfNode", Unit, nullptr, nullptr, 0,
                         XsdType::User, &tNode};

const PropertyInfo sampleProps[] = {
    {"Text", XsdType::String, nullptr, 5},
    {"Count", XsdType::Int, nullptr, Flags::None},
    {"Small", XsdType::Short, nullptr, 1},
    {"Byte", XsdType::UnsignedByte, nullptr, 1},
    {"Big", XsdType::Long, nullptr, 1},
    {"Ratio", XsdType::Double, nullptr, 1},
    {"Flag", XsdType::Boolean, nullptr, 1},
    {"Amount", XsdType::Decimal, nullptr, 4},
    {"When", XsdType::DateTime, nullptr, 1},
    {"Any", XsdType::AnyType, nullptr, 1},
    {"Color", XsdType::User, &tColor, 1},
    {"Child", XsdType::User, &tItem, 5},
    {"Items", XsdType::User, &tItems, 5},
    {"Numbers", XsdType::User, &tInts, 1},
    {"Body", XsdType::User, &tBytes, 1},
    {"Tree", XsdType::User, &tNode, 1},
    {"Schema", XsdType::Schema, nullptr, 1},
};
// The count follows the table here, so a property can be added to sampleProps without touching it.
const TypeInfo tSample = {TypeKind::Class, "Sample", Unit, nullptr, sampleProps,
                          int(std::size(sampleProps))};

// Types are spread over two namespaces, so Sample in one has members such as Numbers and Body
// whose types belong to the other. The last step names a property of tSample and comes after the
// step that registers that class.
const RegistrationStep steps[] = {
    {RegistrationOp::Type, nullptr, &tColor, Ns, "Color", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tItem, Ns, "Item", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tItems, Ns, "ArrayOfItem", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tInts, OtherNs, "ArrayOfint", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tBytes, OtherNs, "StreamBody", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tDerived, OtherNs, "Derived", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tNode, Ns, "Node", "", nullptr, 0},
    {RegistrationOp::Type, nullptr, &tNodes, Ns, "ArrayOfNode", "", nullptr, 0},
    {RegistrationOp::Class, nullptr, &tSample, Ns, "Sample", "", nullptr, 0},
    {RegistrationOp::ExternalPropName, nullptr, &tSample, "Items",
     "[ArrayItemName=\"entry\"]", nullptr, nullptr, 0},
};
// clang-format on

void fail(const char *what, const QByteArray &in, const QByteArray &out)
{
    // %s stops at the first zero byte, so an input holding one is printed only up to there.
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", what, in.constData(), out.constData());
    // Never returns, which the callers rely on: after a failed second read, the code below would
    // otherwise dereference a null pointer.
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    runRegistration(steps, std::size(steps));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    XmlLimits limits;
    limits.maxDepth = 64;
    limits.maxElements = 20000;
    {
        // The inner scope destroys both objects before the live count is taken; declared outside
        // it, they would be counted as leaks.
        RemotablePtr object;
        try {
            object = fromXml(xml, tSample, limits);
        } catch (const SoapError &) { }
        if (object) {
            QByteArray written;
            try {
                written = toXml(*object);
            } catch (const SoapError &e) {
                fail("an object read could not be written", xml, e.message().toUtf8());
            }
            RemotablePtr again;
            try {
                // No limits are passed, so the 64 levels and 20000 elements set above do not bind
                // this second read.
                again = fromXml(written, tSample);
            } catch (const SoapError &e) {
                fail("written XML could not be read again", xml,
                     written + "\n  error: " + e.message().toUtf8());
            }
            // Compared as written text: NaN never equals itself.
            const QByteArray rewritten = toXml(*again);
            // The input itself is no yardstick, since equal objects can be spelled differently in
            // XML; the first written form is.
            if (rewritten != written)
                fail("written XML reads into a different object", written, rewritten);
        }
    }
    // Reached after a refusal too, so it also catches objects left from a read that threw halfway.
    if (Remotable::liveCount() != 0)
        fail("contract objects outlived the input", xml,
             QByteArray::number(Remotable::liveCount()));
    return 0;
}
