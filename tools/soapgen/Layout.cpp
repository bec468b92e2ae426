/*
 * Collects the types an operation can touch, turns them into an ordered entity table, and names
 * each entry. The constructor runs the three steps in a fixed order: collect fills the closure and
 * the element set, build reads both to create entities, and name needs the finished table. The
 * lookups then answer with indexes into that table and throw an internal error when a type was not
 * laid out. The service and model are held by reference, so both must outlive the layout.
 */
#include "Layout.h"

#include <algorithm>
#include <cctype>

namespace soapgen {

namespace {

std::string lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

ServiceLayout::ServiceLayout(const Service &laidOut, const Model &resolved)
    : service(laidOut)
    , model(resolved)
{
    collect();
    build();
    name();
}

int ServiceLayout::entityOf(const TypeDecl *d) const
{
    auto it = typeEntity.find(d);
    if (it == typeEntity.end())
        throw Error("internal: type " + d->name + " outside the closure of " + service.name);
    return it->second;
}

int ServiceLayout::elementOf(const TypeDecl *d) const
{
    auto it = elementEntity.find(d);
    if (it == elementEntity.end())
        throw Error("internal: no element for " + d->name);
    return it->second;
}

int ServiceLayout::propertyEntity(int owner, int prop) const
{
    // The property must have a declared type, since a built-in one has no decl. An anonymous class
    // has one entity per holder, so it is found by owner and property, not by type.
    const TypeDecl *t = entities[owner].decl->props[prop].type.decl;
    if (t->anonymous) {
        auto it = anonymousEntity.find({ owner, prop });
        if (it == anonymousEntity.end())
            throw Error("internal: anonymous type without holder");
        return it->second;
    }
    return entityOf(t);
}

void ServiceLayout::reach(TypeDecl *t)
{
    // Inserting before recursing ends the walk on types that refer to themselves or to each other.
    if (!t || !closure.insert(t).second)
        return;
    reach(t->base);
    for (Prop &p : t->props)
        reach(p.type.decl);
    if (t->kind == TypeDecl::Array)
        reach(t->item.decl);
}

void ServiceLayout::collect()
{
    for (const Iface &i : service.ifaces) {
        for (const Op &o : i.ops) {
            for (const Param &p : o.params)
                reach(p.type.decl);
            if (o.hasResult && o.result.decl) {
                reach(o.result.decl);
                // Only results marked as elements enter this set; parameter types do not.
                if (o.resultElement)
                    elements.insert(o.result.decl);
            }
        }
    }
}

void ServiceLayout::build()
{
    // The set is ordered by pointer, which can differ between runs; sorting by declaration order
    // keeps the output stable.
    std::vector<TypeDecl *> ordered(closure.begin(), closure.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const TypeDecl *a, const TypeDecl *b) { return a->order < b->order; });
    // Anonymous classes are repeated once per holder; collect holders first.
    std::vector<TypeDecl *> anonymousTypes;
    for (TypeDecl *t : ordered) {
        if (t->anonymous) {
            anonymousTypes.push_back(t);
            continue;
        }
        switch (t->kind) {
        case TypeDecl::Class: {
            typeEntity[t] = add({ Entity::TypeClass, t });
            // twinsAll affects classes only; an array gets its element entity only when an
            // operation returns it as an element.
            if (service.twinsAll || elements.count(t)) {
                Entity twin { Entity::Twin, t };
                twin.typeEntity = typeEntity[t];
                elementEntity[t] = add(twin);
            }
            break;
        }
        case TypeDecl::Array: {
            typeEntity[t] = add({ Entity::Array, t });
            if (elements.count(t)) {
                Entity again { Entity::ElementArray, t };
                again.typeEntity = typeEntity[t];
                elementEntity[t] = add(again);
            }
            break;
        }
        case TypeDecl::Enum:
            typeEntity[t] = add({ Entity::Enum, t });
            break;
        case TypeDecl::Alias:
            typeEntity[t] = add({ Entity::Alias, t });
            break;
        }
    }
    for (TypeDecl *anon : anonymousTypes) {
        // The count is fixed before adding, so entities made for this anonymous class are not
        // scanned as its holders. Those of earlier anonymous classes are.
        const size_t count = entities.size();
        for (size_t owner = 0; owner < count; ++owner) {
            if (entities[owner].kind != Entity::TypeClass)
                continue;
            // This refers to the declaration's own vector, so it stays valid when add reallocates
            // entities.
            const auto &props = entities[owner].decl->props;
            for (size_t p = 0; p < props.size(); ++p) {
                if (props[p].type.decl != anon)
                    continue;
                Entity e { Entity::TypeClass, anon };
                e.holder = int(owner);
                e.holderProp = int(p);
                anonymousEntity[{ int(owner), int(p) }] = add(e);
            }
        }
    }
    for (size_t i = 0; i < entities.size(); ++i)
        entities[i].index = int(i);
}

int ServiceLayout::add(Entity e)
{
    entities.push_back(e);
    return int(entities.size()) - 1;
}

// Class names: XML names, numbered 2, 3, ... on repetition within the
// service; element classes are named before the type classes.
void ServiceLayout::name()
{
    // Holds lower-case names, so names differing only in case collide: after Item, a type named
    // item becomes item2.
    std::set<std::string> used;
    const auto give = [&](Entity &e) {
        std::string candidate = e.decl->name;
        for (int n = 2; used.count(lower(candidate)); ++n)
            candidate = e.decl->name + std::to_string(n);
        used.insert(lower(candidate));
        e.name = candidate;
    };
    for (Entity &e : entities) {
        if (e.kind == Entity::Twin || e.kind == Entity::ElementArray)
            give(e);
    }
    for (Entity &e : entities) {
        if (e.kind != Entity::Twin && e.kind != Entity::ElementArray)
            give(e);
    }
}

} // namespace soapgen
