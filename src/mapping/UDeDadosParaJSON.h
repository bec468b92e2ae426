#pragma once

#include <QString>
#include <utility>
#include <vector>

// Kind of JSON value a bank-bill registration field takes.
enum TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

// One field mapping: the data-set column that supplies the value, the field
// of the service's JSON document and the kind of its value.
class TDeDadosParaJSON
{
public:
    TDeDadosParaJSON(const QString &nomeColunaDataSet, const QString &nomeColunaAPI,
                     TJSONTipoCampo tipoDoCampoJSON);
    virtual ~TDeDadosParaJSON();
    TDeDadosParaJSON(const TDeDadosParaJSON &) = delete;
    TDeDadosParaJSON &operator=(const TDeDadosParaJSON &) = delete;

    QString NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void SetNomeColunaDataSet(const QString &value) { FNomeColunaDataSet = value; }
    QString NomeColunaAPI() const { return FNomeColunaAPI; }
    void SetNomeColunaAPI(const QString &value) { FNomeColunaAPI = value; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void SetTipoDoCampoJSON(TJSONTipoCampo value) { FTipoDoCampoJSON = value; }

    // Entries alive in this process (lets a check see that unloading released them).
    static int InstanceCount();

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// A catalogue: text keys in the order they were added, each carrying one
// owned entry. Keys are not sorted and need not be unique (they may be empty).
class TCatalogoCampos
{
public:
    TCatalogoCampos() = default;
    ~TCatalogoCampos();
    TCatalogoCampos(const TCatalogoCampos &) = delete;
    TCatalogoCampos &operator=(const TCatalogoCampos &) = delete;

    // Takes ownership of the entry.
    void AddObject(const QString &key, TDeDadosParaJSON *entry);
    int Count() const { return int(m_items.size()); }
    QString Key(int index) const { return m_items.at(index).first; }
    TDeDadosParaJSON *Entry(int index) const { return m_items.at(index).second; }
    // First entry under the key, or -1.
    int IndexOf(const QString &key) const;
    // Releases every entry one by one; a failure on one does not stop the rest.
    void Clear();

private:
    std::vector<std::pair<QString, TDeDadosParaJSON *>> m_items;
};
