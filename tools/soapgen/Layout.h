// The layout stage: what one service registers, in order. Its operations
// reach a closure of types; each becomes one or more entities (a class, its
// element twin, an anonymous class once per holder, ...), each named uniquely
// in the service. Both emit stages read the same layout.
#pragma once

#include "Model.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace soapgen {

// One registered class or type of a service.
struct Entity
{
    enum Kind { TypeClass, Twin, Array, ElementArray, Enum, Alias };
    Entity(Kind entityKind, TypeDecl *declaration)
        : kind(entityKind)
        , decl(declaration)
    { }
    Kind kind;
    TypeDecl *decl;
    int holder = -1; // anonymous class: entity index of the class holding it
    int holderProp = -1; // ... and the property index
    int typeEntity = -1; // twin / element array: the entity it repeats
    std::string name; // class (internal) name, unique in the service
    int index = 0; // position in the TypeInfo table
};

class ServiceLayout
{
public:
    ServiceLayout(const Service &service, const Model &model);

    const Service &service;
    const Model &model;
    std::vector<Entity> entities; // emission (registration) order

    int entityOf(const TypeDecl *d) const;
    int elementOf(const TypeDecl *d) const;
    // Entity of the type of property `prop` of class entity `owner`.
    int propertyEntity(int owner, int prop) const;

private:
    void reach(TypeDecl *t);
    void collect();
    void build();
    int add(Entity e);
    void name();

    std::set<TypeDecl *> closure;
    std::set<const TypeDecl *> elements;
    std::map<const TypeDecl *, int> typeEntity;
    std::map<const TypeDecl *, int> elementEntity;
    std::map<std::pair<int, int>, int> anonymousEntity;
};

} // namespace soapgen
