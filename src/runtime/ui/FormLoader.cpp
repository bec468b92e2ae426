/*
 * Turns a JSON form definition into live objects under a root, which is a form or a data module.
 * Inheritance is settled first on the JSON alone: resolve merges the derived definition over its
 * base, so the later steps see one complete tree. load then works in passes over the created
 * components: create them all, set properties, run deferred work, bind events, then hook up input,
 * translations and tab order. A LoadContext goes through these passes, naming the current
 * component in errors and holding the deferred work. A registry per root, filled during creation,
 * serves the name lookups both while loading and afterwards.
 */
#include "FormLoader.h"

#include "Buttons.h"
#include "ComponentRegistry.h"
#include "Control.h"
#include "DataControls.h"
#include "Display.h"
#include "Events.h"
#include "Form.h"
#include "Language.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace korva::ui {

namespace {

using ComponentList = QList<QPointer<QObject>>;

// Components created from definitions, per root, in creation order.
QHash<const QObject *, ComponentList> &registry()
{
    // The keys are raw pointers used for identity only; remember() removes an entry when its root
    // is destroyed.
    static QHash<const QObject *, ComponentList> r;
    return r;
}

// Hooks the root's destruction along with its first component only. Without that clean-up, a new
// root allocated at the same address would take over the old root's list.
void remember(QObject *root, QObject *component)
{
    auto &r = registry();
    // This test has to come before r[root] below, which creates the entry and would make it look
    // as if the connection existed already.
    if (!r.contains(root))
        QObject::connect(root, &QObject::destroyed, [root] { registry().remove(root); });
    r[root].append(component);
}

const QString kClass = QStringLiteral("class");
const QString kName = QStringLiteral("name");
const QString kParent = QStringLiteral("parent");
const QString kProps = QStringLiteral("properties");
const QString kEvents = QStringLiteral("events");
const QString kComponents = QStringLiteral("components");

// Shallow merge in which `over` wins: {Width: 100, Caption: "A"} overlaid with {Caption: "B"}
// gives {Width: 100, Caption: "B"}. A nested object or array is replaced whole.
QJsonObject overlay(QJsonObject base, const QJsonObject &over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Merges a derived entry into the node of the same name inside `list`
// (searched through all levels). Returns false if no node has that name.
bool mergeInto(QJsonArray &list, const QJsonObject &entry, const QString &formLabel);

// Lays a derived entry over the inherited node and returns the result; the node keeps its own name
// and class spelling. The class may be left out of the entry, but one that is given must match the
// inherited class, ignoring case.
QJsonObject mergeNode(QJsonObject node, const QJsonObject &entry, const QString &formLabel)
{
    const QString name = entry.value(kName).toString();
    const QString cls = entry.value(kClass).toString();
    if (!cls.isEmpty() && cls.compare(node.value(kClass).toString(), Qt::CaseInsensitive) != 0)
        throw FormDefinitionError(
            QStringLiteral("%1, component \"%2\": class \"%3\" differs from the inherited \"%4\"")
                .arg(formLabel, name, cls, node.value(kClass).toString()));
    node.insert(kProps, overlay(node.value(kProps).toObject(), entry.value(kProps).toObject()));
    node.insert(kEvents, overlay(node.value(kEvents).toObject(), entry.value(kEvents).toObject()));
    // Other keys (translation tables and the like) overlay key by key.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        // "parent" is not in this list, so an entry that carries one passes it on to the node, and
        // createList then attaches the component to that parent.
        const QString k = it.key();
        if (k == kName || k == kClass || k == kProps || k == kEvents || k == kComponents)
            continue;
        // Only an object over an object is merged; any other pairing, such as two arrays, takes
        // the derived value whole.
        if (it->isObject() && node.value(k).isObject())
            node.insert(k, overlay(node.value(k).toObject(), it->toObject()));
        else
            node.insert(k, it.value());
    }
    QJsonArray children = node.value(kComponents).toArray();
    // A child entry is matched at any depth below this node, not just among its direct children.
    // It becomes a new direct child only when nothing there has its name.
    for (const QJsonValue &c : entry.value(kComponents).toArray()) {
        const QJsonObject child = c.toObject();
        if (!mergeInto(children, child, formLabel))
            children.append(child);
    }
    node.insert(kComponents, children);
    return node;
}

// Depth-first search in which the first node of that name wins, ignoring case.
bool mergeInto(QJsonArray &list, const QJsonObject &entry, const QString &formLabel)
{
    const QString name = entry.value(kName).toString();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject node = list.at(i).toObject();
        if (node.value(kName).toString().compare(name, Qt::CaseInsensitive) == 0) {
            list.replace(i, mergeNode(node, entry, formLabel));
            return true;
        }
        QJsonArray children = node.value(kComponents).toArray();
        if (mergeInto(children, entry, formLabel)) {
            // JSON arrays and objects are values, so `children` and `node` are copies. Each level
            // writes its changed copy back, or the merge would be lost on the way up.
            node.insert(kComponents, children);
            list.replace(i, node);
            return true;
        }
    }
    return false;
}

// Puts a new entry into the container named by its "parent" when that
// container is in the tree.
bool addToParent(QJsonArray &list, const QJsonObject &entry)
{
    const QString parent = entry.value(kParent).toString();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject node = list.at(i).toObject();
        QJsonArray children = node.value(kComponents).toArray();
        if (node.value(kName).toString().compare(parent, Qt::CaseInsensitive) == 0) {
            QJsonObject e = entry;
            // The nesting now states the container, and createList passes the enclosing component
            // down as the owner.
            e.remove(kParent);
            children.append(e);
        } else if (!addToParent(children, entry)) {
            // Nothing below this node matched, so there is nothing to write back. When the
            // recursive call succeeds, the code falls through and stores the changed children.
            continue;
        }
        node.insert(kComponents, children);
        list.replace(i, node);
        return true;
    }
    // The caller then appends the entry at the top level with its "parent" kept, which createList
    // looks up by name. This is how an entry can name the form itself as its parent.
    return false;
}

// Names the form in error messages, class first: class "Orders" with name "Main" gives Form
// "Orders" (Main). With only one of the two, that one is quoted.
QString labelOf(const QJsonObject &def)
{
    const QString cls = def.value(kClass).toString();
    const QString name = def.value(kName).toString();
    if (cls.isEmpty())
        return QStringLiteral("Form \"%1\"").arg(name);
    if (name.isEmpty())
        return QStringLiteral("Form \"%1\"").arg(cls);
    return QStringLiteral("Form \"%1\" (%2)").arg(cls, name);
}

// Properties whose value depends on others (lists, sources) go last.
int propertyRank(const QString &p)
{
    // Entries must be written in lower case, because the property name is lowered before the
    // comparison.
    static const QStringList late { QStringLiteral("itemindex"),    QStringLiteral("checked"),
                                    QStringLiteral("text"),         QStringLiteral("value"),
                                    QStringLiteral("keyvalue"),     QStringLiteral("date"),
                                    QStringLiteral("activecontrol") };
    return late.contains(p.toLower()) ? 1 : 0;
}

void applyProperties(QObject *c, const QString &cls, const QJsonObject &props, LoadContext &ctx)
{
    // keys() comes sorted by name and the stable sort keeps that order within each rank. Checked,
    // ItemIndex, Items, Width is therefore applied as Items, Width, Checked, ItemIndex, so a list
    // is filled before an index selects from it.
    QStringList keys = props.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return propertyRank(a) < propertyRank(b);
    });
    for (const QString &k : keys)
        setComponentProperty(c, cls, k, props.value(k), ctx);
}

// What the passes after creation need for one component. `cls` holds the registered class name,
// not the spelling used in the definition.
struct Pending
{
    QObject *component;
    QString cls;
    QJsonObject def;
};

// Creates the components of one list and, below each, its children, so `created` holds every
// container before its contents. No property is set here, which lets a property refer to a
// component that comes later in the definition.
void createList(const QJsonArray &list, QObject *owner, QObject *root, LoadContext &ctx,
                QList<Pending> &created)
{
    auto &reg = ComponentRegistry::instance();
    for (const QJsonValue &v : list) {
        const QJsonObject def = v.toObject();
        const QString name = def.value(kName).toString();
        const QString cls = def.value(kClass).toString();
        // Set before the checks so that their messages name this entry. The checks rely on
        // ctx.fail() throwing: the code after each one uses the value just tested.
        ctx.setComponentName(name);
        if (name.isEmpty())
            ctx.fail(QStringLiteral("a component has no name"));
        if (cls.isEmpty())
            ctx.fail(QStringLiteral("no class given, and no inherited component of that name"));
        const ComponentClass *cc = reg.find(cls);
        // A class registered without a factory cannot be placed as a component and is refused like
        // an unknown one.
        if (!cc || !cc->factory)
            ctx.fail(QStringLiteral("unknown class \"%1\"").arg(cls));
        // The lookup ignores case and includes the root's name and aliases, so "Edit1" clashes
        // with "edit1", and no component can share the form's name.
        if (ctx.find(name))
            ctx.fail(QStringLiteral("a component of that name exists already"));
        QObject *parent = owner;
        // An explicit parent must exist by now: it is the root or a component created earlier in
        // this walk.
        if (def.contains(kParent))
            parent = ctx.require(def.value(kParent).toString());
        QObject *c = cc->factory(def, parent);
        if (!c)
            ctx.fail(QStringLiteral("class \"%1\" could not create the component").arg(cls));
        c->setObjectName(name);
        // This mark separates components from the inner widgets Qt controls build for themselves;
        // the tab order below and Form::controlFor depend on it.
        c->setProperty("korvaClass", cc->name);
        remember(root, c);
        created.append({ c, cc->name, def });
        createList(def.value(kComponents).toArray(), c, root, ctx, created);
    }
}

// Connects each event to a slot of the root, not of the component. An unknown event or a missing
// slot stops the load instead of leaving a control silently dead.
void bindEvents(QObject *component, const QString &cls, const QJsonObject &events, QObject *root,
                LoadContext &ctx)
{
    auto &reg = ComponentRegistry::instance();
    for (auto it = events.begin(); it != events.end(); ++it) {
        const QByteArray event = it.key().toUtf8();
        if (!reg.hasEvent(cls, event))
            ctx.fail(QStringLiteral("unknown event \"%1\" of class \"%2\"").arg(it.key(), cls));
        const QString handlerName = it.value().toString();
        // An empty name is valid and sets an empty handler, so a derived form can override an
        // inherited handler name with "".
        if (handlerName.isEmpty()) {
            setHandler(component, event, {});
            continue;
        }
        const EventKind kind = eventKind(event);
        EventHandler h = EventHandler::method(root, handlerName.toUtf8(), kind);
        if (h.isNull())
            ctx.fail(QStringLiteral("handler \"%1\" of event %2 not found: the form class has no "
                                    "slot %1(%3)")
                         .arg(handlerName, it.key(),
                              QString::fromLatin1(slotParameterTypes(kind).join(", "))));
        setHandler(component, event, h);
    }
}

// Tab order: controls of each container by TabOrder, containers depth first.
void collectTabChain(QWidget *container, QList<QWidget *> &chain)
{
    QList<QWidget *> kids;
    for (QObject *o : container->children())
        if (o->isWidgetType() && !o->property("korvaClass").isNull())
            kids << static_cast<QWidget *>(o);
    // A missing TabOrder reads as 0, and equal values keep their child order: 2, none, 1 is
    // visited as none, 1, 2.
    std::stable_sort(kids.begin(), kids.end(), [](QWidget *a, QWidget *b) {
        return a->property("korvaTabOrder").toInt() < b->property("korvaTabOrder").toInt();
    });
    for (QWidget *w : kids) {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
        // A radio group's items sit at the group's place; only one of them
        // is a Tab stop at a time.
        if (auto *group = qobject_cast<RadioGroup *>(w))
            for (int i = 0; i < group->count(); ++i)
                chain << group->button(i);
        // Recursing here puts a container's contents right after the container and before its next
        // sibling.
        collectTabChain(w, chain);
    }
}

// Mouse clicks, double clicks and key releases of controls that have no
// signal of their own for them.
class ControlEvents : public QObject
{
public:
    // One filter serves all forms. It belongs to the application object, and the QPointer turns
    // null with it, so a later application would get a new filter.
    static ControlEvents *instance()
    {
        static QPointer<ControlEvents> s;
        if (!s)
            s = new ControlEvents(QCoreApplication::instance());
        return s;
    }
    void watch(QWidget *w)
    {
        // Marks the controls for which a mouse release must not be turned into OnClick by the
        // filter below.
        const bool ownClick = qobject_cast<QAbstractButton *>(w) || qobject_cast<DBGrid *>(w);
        w->setProperty("korvaOwnClick", ownClick);
        w->installEventFilter(this);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            // A scroll area receives its mouse events on the viewport, so the viewport carries a
            // pointer back to the control whose handlers are to run. Keys arrive at the control
            // itself, hence both filters.
            area->viewport()->setProperty("korvaComponent",
                                          QVariant::fromValue(QPointer<QObject>(w)));
            area->viewport()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick
            && t != QEvent::KeyRelease)
            return false;
        QObject *c = o;
        if (const QVariant v = o->property("korvaComponent"); v.isValid())
            c = v.value<QPointer<QObject>>().data();
        // The viewport's control may be gone already; its QPointer then reads null.
        if (!c)
            return false;
        const bool ownClick = c->property("korvaOwnClick").toBool();
        // Qt reports a double click as release, double click, release, so a control without the
        // mark gets OnClick, OnDblClick, OnClick.
        if (t == QEvent::MouseButtonRelease && !ownClick
            && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            fireEvent(c, "OnClick");
        } else if (t == QEvent::MouseButtonDblClick && !qobject_cast<DBGrid *>(c)) {
            fireEvent(c, "OnDblClick");
        } else if (t == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(e);
            EventArgs args;
            args.key = toVirtualKey(k->key(), k->modifiers());
            args.shift = k->modifiers() & ~Qt::KeypadModifier;
            // A key held down produces repeated releases; only the real one counts. Keys without a
            // virtual key code give 0 and are skipped.
            if (args.key && !k->isAutoRepeat())
                fireEvent(c, "OnKeyUp", args);
        }
        // The event is only observed: returning false lets the control handle it as usual.
        return false;
    }

private:
    using QObject::QObject;
};

// Keeps a form's focus frames on each time it is shown (Qt would show them
// only after the first Tab).
class KeyboardFocusFrames : public QObject
{
public:
    static void watch(QWidget *form)
    {
        // The named child doubles as a marker, so loading another definition into the same form
        // does not install a second filter.
        if (!form->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly)) {
            auto *f = new KeyboardFocusFrames(form);
            f->setObjectName(name());
            form->installEventFilter(f);
        }
        form->setAttribute(Qt::WA_KeyboardFocusChange);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == parent() && (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate))
            static_cast<QWidget *>(o)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }

private:
    using QObject::QObject;
    static QString name() { return QStringLiteral("korvaKeyboardFocusFrames"); }
};

} // namespace

// The text is stored as UTF-8, so what() has to be read as UTF-8.
FormDefinitionError::FormDefinitionError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

LoadContext::LoadContext(QObject *root, const QString &formLabel)
    : m_root(root)
    , m_formLabel(formLabel)
{ }

QObject *LoadContext::find(const QString &name) const
{
    return findComponent(m_root, name);
}

// Never returns null: a missing component ends in fail(), which throws.
QObject *LoadContext::require(const QString &name) const
{
    QObject *o = find(name);
    if (!o)
        fail(QStringLiteral("component \"%1\" not found").arg(name));
    return o;
}

void LoadContext::defer(std::function<void()> fn)
{
    // The current component's name is stored with the function, so that an error raised much later
    // still names the component that asked for it.
    m_deferred.append({ m_component, std::move(fn) });
}

void LoadContext::runDeferred()
{
    // The list is taken out first, so a function that defers more work does not change the list
    // being walked. Work added that way waits for another runDeferred() call.
    const auto list = std::exchange(m_deferred, {});
    for (const auto &[component, fn] : list) {
        m_component = component;
        fn();
    }
}

// Throws on both paths, and callers depend on that. With no current component the message names
// the form alone.
void LoadContext::fail(const QString &message) const
{
    if (m_component.isEmpty())
        throw FormDefinitionError(QStringLiteral("%1: %2").arg(m_formLabel, message));
    throw FormDefinitionError(
        QStringLiteral("%1, component \"%2\": %3").arg(m_formLabel, m_component, message));
}

QJsonObject FormLoader::readDefinition(const QString &pathOrClassName)
{
    QString path = pathOrClassName;
    // A bare name is looked up in the Qt resources: "Orders" becomes ":/forms/Orders.json".
    // Anything with a slash or ending in ".json" is used as a path unchanged.
    if (!path.contains(QLatin1Char('/')) && !path.endsWith(QLatin1String(".json")))
        path = QStringLiteral(":/forms/%1.json").arg(pathOrClassName);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FormDefinitionError(
            QStringLiteral("Form definition \"%1\" cannot be read: %2").arg(path, f.errorString()));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw FormDefinitionError(QStringLiteral("Form definition \"%1\" is not valid JSON: %2 "
                                                 "(offset %3)")
                                      .arg(path, err.errorString())
                                      .arg(err.offset));
    return doc.object();
}

// Returns the definition with all its bases merged in, the most basic form first and each derived
// one laid over it. A definition without a base comes back unchanged.
QJsonObject FormLoader::resolve(const QJsonObject &definition)
{
    const QString base = definition.value(QStringLiteral("inherits")).toString();
    if (base.isEmpty())
        return definition;
    // Counts the nested calls on this thread. A chain of 17 inheriting definitions still resolves;
    // the 18th throws, which also ends a form that inherits from itself.
    static thread_local int depth = 0;
    if (depth > 16)
        throw FormDefinitionError(
            QStringLiteral("%1: inheritance too deep (a cycle?)").arg(labelOf(definition)));
    ++depth;
    QJsonObject merged;
    try {
        merged = resolve(readDefinition(base));
        // The base forms' own names keep naming the form (translation tables).
        QJsonArray aliases = merged.value(QStringLiteral("aliases")).toArray();
        // If "Orders" inherits from "Base", the result is named "Orders" with "Base" among its
        // aliases, and findComponent accepts either name for the form. Longer chains collect their
        // names with the oldest first.
        if (merged.contains(kName))
            aliases.append(merged.value(kName));
        merged.insert(QStringLiteral("aliases"), aliases);
    } catch (...) {
        // The counter outlives the exception, so without this step each failed load would
        // permanently use up part of the limit.
        --depth;
        throw;
    }
    --depth;
    const QString label = labelOf(definition);
    for (const QString &k : { kClass, kName })
        if (definition.contains(k))
            merged.insert(k, definition.value(k));
    merged.insert(kProps,
                  overlay(merged.value(kProps).toObject(), definition.value(kProps).toObject()));
    merged.insert(kEvents,
                  overlay(merged.value(kEvents).toObject(), definition.value(kEvents).toObject()));
    QJsonArray list = merged.value(kComponents).toArray();
    // Each entry first tries to change an inherited component, then to join its named container,
    // and otherwise becomes a new top-level component. Entries are taken in order, so one may name
    // a container that an earlier entry has just added.
    for (const QJsonValue &v : definition.value(kComponents).toArray()) {
        const QJsonObject entry = v.toObject();
        if (mergeInto(list, entry, label))
            continue;
        if (entry.contains(kParent) && addToParent(list, entry))
            continue;
        list.append(entry);
    }
    merged.insert(kComponents, list);
    merged.remove(QStringLiteral("inherits"));
    return merged;
}

void FormLoader::load(QObject *root, const QString &pathOrClassName)
{
    load(root, readDefinition(pathOrClassName));
}

// Applies the definition to an existing root and throws FormDefinitionError at the first mistake
// it finds. The order of the passes matters, since each one relies on the results of those before
// it.
void FormLoader::load(QObject *root, const QJsonObject &definition)
{
    const QJsonObject def = resolve(definition);
    LoadContext ctx(root, labelOf(def));
    // Name and aliases are set before any component is created, because parent lookups and the
    // duplicate check in createList compare against them.
    if (def.contains(kName))
        root->setObjectName(def.value(kName).toString());
    QStringList aliases;
    for (const QJsonValue &a : def.value(QStringLiteral("aliases")).toArray())
        aliases << a.toString();
    root->setProperty("korvaAliases", aliases);
    const QString rootClass
        = qobject_cast<Form *>(root) ? QStringLiteral("Form") : QStringLiteral("DataModule");
    // A class mark that is already there is kept; rootClass still decides which properties and
    // events the root accepts.
    if (root->property("korvaClass").isNull())
        root->setProperty("korvaClass", rootClass);

    QList<Pending> created;
    createList(def.value(kComponents).toArray(), root, root, ctx, created);
    for (const Pending &p : created) {
        ctx.setComponentName(p.def.value(kName).toString());
        applyProperties(p.component, p.cls, p.def.value(kProps).toObject(), ctx);
    }
    ctx.setComponentName({});
    // The root comes after its components, so a property such as ActiveControl finds them created
    // and set up.
    applyProperties(root, rootClass, def.value(kProps).toObject(), ctx);
    // Deferred work runs once every property is in place. A form's BorderStyle and BorderIcons,
    // for example, share one deferred call that applies both together.
    ctx.runDeferred();
    // Auto-sized labels follow their text, whatever size the design guessed.
    for (const Pending &p : created)
        if (auto *label = qobject_cast<Label *>(p.component))
            label->adjustBounds();

    // Events bind last, so nothing fires while the definition is applied.
    for (const Pending &p : created) {
        ctx.setComponentName(p.def.value(kName).toString());
        bindEvents(p.component, p.cls, p.def.value(kEvents).toObject(), root, ctx);
    }
    ctx.setComponentName({});
    bindEvents(root, rootClass, def.value(kEvents).toObject(), root, ctx);
    for (const Pending &p : created)
        if (p.component->isWidgetType())
            ControlEvents::instance()->watch(static_cast<QWidget *>(p.component));

    for (const Pending &p : created) {
        if (auto *t = qobject_cast<Translation *>(p.component)) {
            t->setForm(root);
            // With language 1 active, the texts stay as the definition gave them.
            if (t->dispatcher() && t->dispatcher()->activeLanguage() != 1)
                t->apply();
        }
    }
    // A data module is not a widget and needs neither tab order nor layout.
    if (auto *w = qobject_cast<QWidget *>(root)) {
        QList<QWidget *> chain;
        collectTabChain(w, chain);
        // Links neighbours in pairs: a chain A, B, C becomes (A, B), then (B, C). Going from front
        // to back keeps the links already made.
        for (qsizetype i = 1; i < chain.size(); ++i)
            QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
        realignChildren(w);
        // Forms are keyboard forms: the focused control shows its focus
        // frame from the start, not only after the first Tab.
        if (qobject_cast<Form *>(w))
            KeyboardFocusFrames::watch(w);
    }
}

// Looks at the root itself, then at the loaded components in creation order, then at every other
// object below the root. The first match wins, ignoring case, so a loaded component comes before
// an inner Qt object of the same name.
QObject *findComponent(const QObject *root, const QString &name)
{
    // An empty name must stop here, or it would match the first unnamed child.
    if (!root || name.isEmpty())
        return nullptr;
    if (root->objectName().compare(name, Qt::CaseInsensitive) == 0
        || root->property("korvaAliases").toStringList().contains(name, Qt::CaseInsensitive))
        return const_cast<QObject *>(root);
    const auto &r = registry();
    // constFind adds no entry for an unknown root. An entry made by a mere lookup would keep
    // remember() from connecting its clean-up.
    auto it = r.constFind(root);
    if (it != r.constEnd()) {
        for (const QPointer<QObject> &c : *it)
            if (c && c->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return c;
    }
    // Reaches objects that were not created from a definition, such as those the form's own code
    // adds.
    const QList<QObject *> all = root->findChildren<QObject *>();
    for (QObject *c : all)
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

// Lists the loaded components in creation order, containers before their contents, leaving out
// those deleted since. A root that loaded nothing gives an empty list.
QList<QObject *> components(const QObject *root)
{
    QList<QObject *> out;
    for (const QPointer<QObject> &c : registry().value(root))
        if (c)
            out << c;
    return out;
}

} // namespace korva::ui
