#pragma once

#include "korva_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace korva::ui {

// Texts of the grids and editors (empty-grid text, check-box captions,
// date-editor buttons, ...) per language, loaded from a translation file.
//
// File format (UTF-8 text, INI style):
//   ; comment                 lines starting with ';' or '#' are ignored
//   [Portuguese]              a section per language; the sections' order
//   GridNoDataText=<Sem dados>   numbers the languages from 0
//   [English]
//   GridNoDataText=<No data to display>
// A key is a text identifier, the value the text ("\n" stands for a line
// break). Keys outside any section are ignored. Text identifiers used by
// this layer: GridNoDataText, CheckChecked, CheckUnchecked, DateToday,
// DateClear, DateInvalid.
class KORVA_EXPORT Localizer
{
public:
    static Localizer &instance();

    // The file's name, set by the application at load; none by default.
    static void setFileName(const QString &name);
    // The file's place: the host executable's folder + that name; empty
    // while no name is set.
    static QString defaultFilePath();

    // Loads the file (replacing what was loaded). Throws std::runtime_error
    // when the file exists but cannot be read. The localizer is switched off
    // while it loads and stays off on failure.
    void loadFromFile(const QString &path);
    void clear();

    QStringList languages() const { return m_languages; }
    int languageCount() const { return int(m_languages.size()); }
    // 0-based; an index beyond the file's languages is reduced to the last.
    void setLanguageIndex(int index);
    int languageIndex() const { return m_index; }

    bool isActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }

    // The text for a key in the selected language when active; otherwise
    // (or when the file has none) the fallback.
    QString text(const QString &key, const QString &fallback) const;

private:
    QStringList m_languages;
    QList<QHash<QString, QString>> m_texts;
    int m_index = 0;
    bool m_active = false;
};

} // namespace korva::ui
