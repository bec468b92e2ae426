// The check stage: every type a description names is resolved to its
// declaration, and the services defined are the ones the build compiles.

#include "Checks.h"

#include "Reader.h"

#include <algorithm>

namespace soapgen {

namespace {

// Indexes the model's types once, then fills in the type references in place. The maps hold plain
// pointers to declarations that the model owns, so the model must outlive the resolver and keep
// its types while it runs.
class Resolver
{
public:
    explicit Resolver(Model &model)
        : m(model)
    {
        for (auto &t : m.types) {
            const std::string key = t->nsAlias + ":" + t->name;
            if (byQualified.count(key))
                throw Error(t->where + ": type " + key + " declared twice");
            byQualified[key] = t.get();
            byName[t->name].push_back(t.get());
        }
    }

    void resolveTypes()
    {
        for (auto &t : m.types) {
            const std::vector<std::string> groups { t->group };
            try {
                if (!t->baseText.empty()) {
                    // A scratch reference lets the base name go through the same lookup as
                    // properties; only the declaration found is kept.
                    TypeRef base { t->baseText, "", nullptr };
                    resolve(base, t->nsAlias, groups);
                    // A built-in name resolves without a declaration, so a base such as "string"
                    // is refused here too.
                    if (!base.decl || base.decl->kind != TypeDecl::Class)
                        throw Error("base " + t->baseText + " is not a class");
                    t->base = base.decl;
                }
                for (Prop &p : t->props)
                    resolve(p.type, t->nsAlias, groups);
                if (t->kind == TypeDecl::Array)
                    resolve(t->item, t->nsAlias, groups);
            } catch (const Error &e) {
                // The lookup errors carry no location, so the position of the declaration is put
                // in front here.
                throw Error(t->where + ": " + e.what());
            }
        }
        // A class may not derive from itself, directly or not.
        for (auto &t : m.types) {
            // This needs every base pointer set, hence the separate pass. The step count stops a
            // walk that enters a cycle not containing the start: with three types where A derives
            // from B, B from C and C from B, the walk from A never meets A again, and its fourth
            // step exceeds 3 and throws.
            size_t steps = 0;
            for (const TypeDecl *b = t->base; b; b = b->base) {
                if (b == t.get() || ++steps > m.types.size())
                    throw Error(t->where + ": class " + t->name + " derives from itself");
            }
        }
    }

    void resolveOperations()
    {
        for (Service &service : m.services) {
            for (Iface &i : service.ifaces) {
                for (Op &o : i.ops) {
                    try {
                        // Operations pass no namespace, so a bare name is looked up only in the
                        // service's scopes.
                        for (Param &p : o.params)
                            resolve(p.type, "", service.scopes);
                        if (o.hasResult)
                            resolve(o.result, "", service.scopes);
                    } catch (const Error &e) {
                        throw Error(o.where + ": " + e.what());
                    }
                }
            }
        }
    }

private:
    // Sets either the built-in name or the declaration, or throws. The order of the lookups
    // decides which type wins.
    void resolve(TypeRef &ref, const std::string &nsAlias, const std::vector<std::string> &groups)
    {
        // Tested first, so a declared type sharing a built-in's name cannot be reached by its bare
        // name.
        if (builtins().count(ref.text)) {
            ref.builtin = ref.text;
            return;
        }
        const size_t colon = ref.text.rfind(':');
        if (colon != std::string::npos) {
            auto it = byQualified.find(ref.text);
            if (it == byQualified.end())
                throw Error("unknown type " + ref.text);
            ref.decl = it->second;
            return;
        }
        // A match in the own namespace ends the search, so a type of the same name elsewhere in
        // the group causes no ambiguity.
        if (!nsAlias.empty()) {
            auto it = byQualified.find(nsAlias + ":" + ref.text);
            if (it != byQualified.end()) {
                ref.decl = it->second;
                return;
            }
        }
        std::vector<TypeDecl *> found;
        for (TypeDecl *t : byName[ref.text]) {
            if (std::find(groups.begin(), groups.end(), t->group) != groups.end())
                found.push_back(t);
        }
        if (found.empty())
            throw Error("unknown type " + ref.text);
        if (found.size() > 1)
            throw Error("type " + ref.text + " is ambiguous; write <namespace>:" + ref.text);
        ref.decl = found.front();
    }

    Model &m;
    std::map<std::string, TypeDecl *> byQualified;
    std::map<std::string, std::vector<TypeDecl *>> byName;
};

} // namespace

void resolve(Model &model)
{
    Resolver resolver(model);
    resolver.resolveTypes();
    resolver.resolveOperations();
}

void checkServices(const Model &model, const std::string &list)
{
    // Membership is checked in both directions, so a name repeated in the list does no harm.
    const std::vector<std::string> expected = splitList(list);
    for (const Service &service : model.services) {
        if (std::find(expected.begin(), expected.end(), service.name) == expected.end())
            throw Error(service.where + ": service " + service.name + " is not among --services "
                        + list);
    }
    for (const std::string &name : expected) {
        const bool defined
            = std::any_of(model.services.begin(), model.services.end(),
                          [&](const Service &service) { return service.name == name; });
        if (!defined)
            throw Error("no description defines service " + name + " named by --services");
    }
}

std::vector<const Service *> loadOrder(const Model &model, const std::vector<std::string> &names)
{
    std::vector<const Service *> order;
    for (const Service &service : model.services)
        order.push_back(&service);
    // A name not listed gets names.size(), so such services tie at the end and the stable sort
    // keeps their definition order. With names B, A and services A, C, B the positions are 1, 2,
    // 0, giving B, A, C.
    const auto position = [&](const Service *service) {
        return std::find(names.begin(), names.end(), service->name) - names.begin();
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const Service *a, const Service *b) { return position(a) < position(b); });
    return order;
}

} // namespace soapgen
