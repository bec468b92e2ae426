/*
 * Implements the field mapping entry and the ordered list that owns such entries. Constructors and
 * destructors keep a process-wide count of live entries, while the list deletes its entries in
 * Clear, which its destructor also runs.
 */
#include "UDeDadosParaJSON.h"

#include <atomic>

namespace {
std::atomic<int> s_instances { 0 };
}

TDeDadosParaJSON::TDeDadosParaJSON(const QString &nomeColunaDataSet, const QString &nomeColunaAPI,
                                   TJSONTipoCampo tipoDoCampoJSON)
    : FNomeColunaDataSet(nomeColunaDataSet)
    , FNomeColunaAPI(nomeColunaAPI)
    , FTipoDoCampoJSON(tipoDoCampoJSON)
{
    ++s_instances;
}

TDeDadosParaJSON::~TDeDadosParaJSON()
{
    --s_instances;
}

int TDeDadosParaJSON::InstanceCount()
{
    return s_instances.load();
}

TCatalogoCampos::~TCatalogoCampos()
{
    Clear();
}

void TCatalogoCampos::AddObject(const QString &key, TDeDadosParaJSON *entry)
{
    m_items.emplace_back(key, entry);
}

// Scans from the front, so the earliest of several equal keys wins.
int TCatalogoCampos::IndexOf(const QString &key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[i].first == key)
            return i;
    }
    return -1;
}

void TCatalogoCampos::Clear()
{
    for (auto &item : m_items) {
        TDeDadosParaJSON *entry = item.second;
        // Emptied before the delete, so the list never holds a pointer to a destroyed entry.
        item.second = nullptr;
        try {
            delete entry;
        } catch (...) {
            // Releasing the others matters more than one entry's failure.
        }
    }
    m_items.clear();
}
