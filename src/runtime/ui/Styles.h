#pragma once

#include "korva_export.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace korva::ui {

class DBGrid;

// A named look for parts of a grid: background, text colour and font. An
// invalid text colour means the system's window text.
struct KORVA_EXPORT GridStyle
{
    QString name;
    QColor color;
    QColor textColor;
    QFont font;
};

// The parts of a grid view a style sheet gives a style to.
enum class StyleSlot {
    Content,
    ContentEven,
    ContentOdd,
    Inactive,
    Selection,
    Footer,
    Group,
    GroupByBox,
    Header,
    Indicator,
    Preview,
    BandHeader,
};

// A named set of styles, one per slot.
struct KORVA_EXPORT GridStyleSheet
{
    QString name;
    QString caption;
    QMap<StyleSlot, QString> parts; // slot -> style name
};

// Styles and style sheets that screens bind to by name. Every live
// repository is searched when a grid asks for a sheet by name.
class KORVA_EXPORT StyleRepository : public QObject
{
    Q_OBJECT
public:
    explicit StyleRepository(QObject *parent = nullptr);
    ~StyleRepository() override;

    void addStyle(const GridStyle &style);
    // Throws std::invalid_argument when a slot names a style not added yet.
    void addStyleSheet(const GridStyleSheet &sheet);

    const GridStyle *style(const QString &name) const; // case-insensitive; null if none
    const GridStyleSheet *styleSheet(const QString &name) const; // case-insensitive; null if none
    QStringList styleNames() const;
    QStringList styleSheetNames() const;

    // The style a sheet gives a slot, or null.
    const GridStyle *styleFor(const GridStyleSheet &sheet, StyleSlot slot) const;

    // The repository holding a sheet of that name (the newest first), or null.
    static StyleRepository *findStyleSheet(const QString &name);

private:
    QList<GridStyle> m_styles;
    QList<GridStyleSheet> m_sheets;
};

// Gives a grid the colours and fonts of a sheet: rows (even and odd), the
// selection with and without focus, and the column and row headers. The
// sheet's name stays on the grid (property "styleSheetName"). Throws
// std::invalid_argument for an unknown sheet.
KORVA_EXPORT void applyStyleSheet(DBGrid *grid, const StyleRepository &repository,
                                  const QString &sheetName);
KORVA_EXPORT void applyStyleSheet(DBGrid *grid, const QString &sheetName);

// Makes "StyleSheet" a property of DBGrid in stored definitions (the sheet's
// name). Idempotent.
KORVA_EXPORT void registerStyleSheetProperty();

} // namespace korva::ui
