/*
 * Turns named styles and style sheets into the palettes, fonts and header looks of a DBGrid. Each
 * repository enters a process-wide list when built and leaves it when destroyed, and a grid that
 * gives only a sheet name is served from that list. A sheet holds style names rather than
 * pointers: its styles have to be added first, and replacing one later changes what the sheet
 * gives at its next use. Grids already styled keep their look until a sheet is applied to them
 * again.
 */
#include "Styles.h"

#include "ComponentRegistry.h"
#include "DataControls.h"
#include "FormLoader.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>
#include <stdexcept>

namespace korva::ui {

namespace {

// The list is built on the first call, so a repository constructed during static initialisation
// still finds it ready.
QList<StyleRepository *> &repositories()
{
    static QList<StyleRepository *> list;
    return list;
}

// The result points into the list itself, so it holds only until that list next changes: an append
// may move the items.
template<typename T> const T *byName(const QList<T> &items, const QString &name)
{
    for (const T &item : items) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}

QColor textOf(const GridStyle &style)
{
    if (style.textColor.isValid())
        return style.textColor;
    return QApplication::palette().color(QPalette::WindowText);
}

// Background and text of one palette role pair, in the given groups.
void paint(QPalette &palette, const GridStyle *style, QPalette::ColorRole background,
           QPalette::ColorRole text, std::initializer_list<QPalette::ColorGroup> groups)
{
    if (!style)
        return;
    for (QPalette::ColorGroup g : groups) {
        // A style without a valid background leaves the palette's own colour in place; the text
        // colour is set either way, since textOf has a fallback.
        if (style->color.isValid())
            palette.setColor(g, background, style->color);
        palette.setColor(g, text, textOf(*style));
    }
}

void styleHeader(QHeaderView *header, const GridStyle *style)
{
    if (!header || !style)
        return;
    QPalette p = header->palette();
    // The Button and Window pairs get the same colours, so the header looks alike whichever of the
    // two a widget style draws it with.
    paint(p, style, QPalette::Button, QPalette::ButtonText,
          { QPalette::Active, QPalette::Inactive, QPalette::Disabled });
    paint(p, style, QPalette::Window, QPalette::WindowText,
          { QPalette::Active, QPalette::Inactive, QPalette::Disabled });
    header->setPalette(p);
    header->setFont(style->font);
}

} // namespace

StyleRepository::StyleRepository(QObject *parent)
    : QObject(parent)
{
    repositories().append(this);
    registerStyleSheetProperty();
}

StyleRepository::~StyleRepository()
{
    // Without this, findStyleSheet would follow a pointer to a destroyed repository.
    repositories().removeAll(this);
}

void StyleRepository::addStyle(const GridStyle &style)
{
    // Adding "header" when "Header" exists overwrites that entry in place: the name takes the new
    // spelling and keeps its position in styleNames.
    for (GridStyle &s : m_styles) {
        if (s.name.compare(style.name, Qt::CaseInsensitive) == 0) {
            s = style;
            return;
        }
    }
    m_styles.append(style);
}

void StyleRepository::addStyleSheet(const GridStyleSheet &sheet)
{
    // Iterating the map yields its values, the style names. All are checked before m_sheets is
    // touched, so a throw leaves the stored sheets as they were.
    for (const QString &styleName : sheet.parts) {
        if (!style(styleName))
            throw std::invalid_argument(
                QStringLiteral("Style sheet \"%1\" names the unknown style \"%2\".")
                    .arg(sheet.name, styleName)
                    .toStdString());
    }
    for (GridStyleSheet &s : m_sheets) {
        if (s.name.compare(sheet.name, Qt::CaseInsensitive) == 0) {
            s = sheet;
            return;
        }
    }
    m_sheets.append(sheet);
}

const GridStyle *StyleRepository::style(const QString &name) const
{
    return byName(m_styles, name);
}

const GridStyleSheet *StyleRepository::styleSheet(const QString &name) const
{
    return byName(m_sheets, name);
}

QStringList StyleRepository::styleNames() const
{
    QStringList names;
    for (const GridStyle &s : m_styles)
        names << s.name;
    return names;
}

QStringList StyleRepository::styleSheetNames() const
{
    QStringList names;
    for (const GridStyleSheet &s : m_sheets)
        names << s.name;
    return names;
}

const GridStyle *StyleRepository::styleFor(const GridStyleSheet &sheet, StyleSlot slot) const
{
    const auto it = sheet.parts.constFind(slot);
    return it == sheet.parts.constEnd() ? nullptr : style(*it);
}

StyleRepository *StyleRepository::findStyleSheet(const QString &name)
{
    const QList<StyleRepository *> &list = repositories();
    // Repositories append themselves, so walking backwards lets a newer one hide an older sheet of
    // the same name. The index is signed, which lets the loop end at -1.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i]->styleSheet(name))
            return list[i];
    }
    return nullptr;
}

void applyStyleSheet(DBGrid *grid, const StyleRepository &repository, const QString &sheetName)
{
    const GridStyleSheet *sheet = repository.styleSheet(sheetName);
    if (!grid || !sheet)
        throw std::invalid_argument(
            QStringLiteral("Unknown style sheet \"%1\".").arg(sheetName).toStdString());
    const GridStyle *content = repository.styleFor(*sheet, StyleSlot::Content);
    const GridStyle *even = repository.styleFor(*sheet, StyleSlot::ContentEven);
    const GridStyle *odd = repository.styleFor(*sheet, StyleSlot::ContentOdd);
    const GridStyle *selection = repository.styleFor(*sheet, StyleSlot::Selection);
    const GridStyle *inactive = repository.styleFor(*sheet, StyleSlot::Inactive);

    QPalette p = grid->palette();
    const auto all = { QPalette::Active, QPalette::Inactive, QPalette::Disabled };
    // Rows count from 0, an even number: Qt paints them with Base and the
    // odd ones with AlternateBase.
    paint(p, even ? even : content, QPalette::Base, QPalette::Text, all);
    // Runs after Base is set, because an odd style without a colour borrows it. With Content
    // white, ContentEven grey and no ContentOdd, even rows turn grey and odd rows white. With
    // neither ContentOdd nor Content, AlternateBase stays as it was.
    if (const GridStyle *o = odd ? odd : content) {
        for (QPalette::ColorGroup g : all)
            p.setColor(g, QPalette::AlternateBase,
                       o->color.isValid() ? o->color : p.color(g, QPalette::Base));
    }
    // The Active group applies while the window has focus. Without an Inactive style, the
    // selection keeps the same colours when focus leaves.
    paint(p, selection, QPalette::Highlight, QPalette::HighlightedText, { QPalette::Active });
    paint(p, inactive ? inactive : selection, QPalette::Highlight, QPalette::HighlightedText,
          { QPalette::Inactive });
    grid->setPalette(p);
    grid->setAlternatingRowColors(true);
    if (content)
        grid->setFont(content->font);
    // The headers are children of the grid and inherit its palette and font, so they are styled
    // after it, on top of what they inherited.
    styleHeader(grid->horizontalHeader(), repository.styleFor(*sheet, StyleSlot::Header));
    styleHeader(grid->verticalHeader(), repository.styleFor(*sheet, StyleSlot::Indicator));
    grid->setProperty("styleSheetName", sheet->name);
}

void applyStyleSheet(DBGrid *grid, const QString &sheetName)
{
    const StyleRepository *repository = StyleRepository::findStyleSheet(sheetName);
    if (!repository)
        throw std::invalid_argument(
            QStringLiteral("Unknown style sheet \"%1\".").arg(sheetName).toStdString());
    applyStyleSheet(grid, *repository, sheetName);
}

void registerStyleSheetProperty()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The handler looks the sheet up when a definition is loaded, not at registration. A
    // repository created later therefore still counts, but its sheet must have been added before a
    // grid naming it is loaded.
    registerComponentProperty(
        QStringLiteral("DBGrid"), QStringLiteral("StyleSheet"),
        [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *grid = qobject_cast<DBGrid *>(o);
            const QString name = v.toString();
            const StyleRepository *repo = StyleRepository::findStyleSheet(name);
            if (!grid || !repo)
                ctx.fail(QStringLiteral("unknown style sheet \"%1\"").arg(name));
            applyStyleSheet(grid, *repo, name);
        });
}

} // namespace korva::ui
