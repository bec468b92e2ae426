/*
 * Turns five constant tables of field mappings into catalogues on the heap, reached through global
 * pointers. Each row becomes one owned entry, added in table order, so a position in a catalogue
 * is the row's position in its table. Building fills the five pointers one after the other, and
 * releasing deletes the catalogues and sets the pointers back to null, after which they can be
 * built again. Code that reads a catalogue must run between these two calls and must not keep
 * entry pointers past the release.
 */
#include "Catalogues.h"

#include <iterator>

// This pointer also serves as the "already built" mark for all five: korva_build_catalogues looks
// at no other. It therefore has to be set and cleared together with the rest.
TCatalogoCampos *CatalogoTitulo = nullptr;
TCatalogoCampos *CatalogoTipoImpressao = nullptr;
TCatalogoCampos *CatalogoCedente = nullptr;
TCatalogoCampos *CatalogoConta = nullptr;
TCatalogoCampos *CatalogoConvenio = nullptr;

namespace {

// Key, data-set column, API field, kind.
struct Row
{
    // The text that TCatalogoCampos::IndexOf compares, as a whole and with upper and lower case
    // kept apart, so a changed spelling here breaks every lookup that uses the old one.
    const char *key;
    const char *nomeColunaDataSet;
    const char *nomeColunaAPI;
    // Recorded in the entry as it stands; nothing here converts or checks a value against it.
    TJSONTipoCampo tipo;
};

// clang-format off
constexpr Row Titulo[] = {
    {"LOCAL_PAGAMENTO", "LOCAL_PAGAMENTO", "TituloLocalPagamento", tpString},
    {"CONTA_CORRENTE_DEFAULT", "CONTA_CORRENTE_DEFAULT", "CedenteContaNumero", tpString},
    {"DIGITO_CONTA_CORRENTE_DEFAULT", "DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV", tpString},
    {"ID_ESPECIE_COBRANCA", "ID_ESPECIE_COBRANCA", "CedenteConvenioNumero", tpString},
    {"CODIGO_BANCO", "CODIGO_BANCO", "CedenteContaCodigoBanco", tpString},
    {"CNPJ_CLIENTE", "CNPJ_CLIENTE", "SacadoCPFCNPJ", tpString},
    {"EMAIL_FINANCEIRO", "EMAIL_FINANCEIRO", "SacadoEmail", tpString},
    {"ENDERECO_NUMERO_PLUGBOLETO", "ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero", tpString},
    {"BAIRRO", "BAIRRO", "SacadoEnderecoBairro", tpString},
    {"CEP", "CEP", "SacadoEnderecoCep", tpString},
    {"CIDADE", "CIDADE", "SacadoEnderecoCidade", tpString},
    {"COMPLEMENTO_CEDENTE", "COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento", tpString},
    {"ENDERECO", "ENDERECO", "SacadoEnderecoLogradouro", tpString},
    {"SacadoEnderecoPais", "SacadoEnderecoPais", "SacadoEnderecoPais", tpString},
    {"UF", "UF", "SacadoEnderecoUf", tpString},
    {"NOME_CLIENTE", "NOME_CLIENTE", "SacadoNome", tpString},
    {"SacadoTelefone", "SacadoTelefone", "SacadoTelefone", tpString},
    {"SacadoCelular", "SacadoCelular", "SacadoCelular", tpString},
    {"DATA_EMISSAO", "DATA_EMISSAO", "TituloDataEmissao", tpString},
    {"DATA_VENCIMENTO", "DATA_VENCIMENTO", "TituloDataVencimento", tpString},
    {"NUMERO_TITULO_BANCO", "NUMERO_TITULO_BANCO", "TituloNossoNumero", tpString},
    {"NUMERO_TITULO", "NUMERO_TITULO", "TituloNumeroDocumento", tpString},
    {"VALOR", "VALOR", "TituloValor", tpMoney},
    {"ACEITE_COBRANCA", "ACEITE_COBRANCA", "TituloAceite", tpString},
    {"TituloDocEspecie", "TituloDocEspecie", "TituloDocEspecie", tpString},
    {"", "", "TituloCodDesconto", tpString},
    {"DATA_DESCONTO", "DATA_DESCONTO", "TituloDataDesconto", tpString},
    {"DESCONTO", "DESCONTO", "TituloValorDescontoTaxa", tpString},
    {"", "", "TituloCodDesconto2", tpString},
    {"", "", "TituloDataDesconto2", tpString},
    {"", "", "TituloValorDescontoTaxa2", tpString},
    {"", "", "TituloCodigoJuros", tpString},
    {"", "", "TituloDataJuros", tpString},
    {"", "", "TituloValorJuros", tpString},
    {"TituloCodigoMulta", "TituloCodigoMulta", "TituloCodigoMulta", tpString},
    {"TituloDataMulta", "TituloDataMulta", "TituloDataMulta", tpString},
    {"MULTA", "MULTA", "TituloValorMultaTaxa", tpString},
    {"TituloCodProtesto", "TituloCodProtesto", "TituloCodProtesto", tpString},
    {"DIAS_PROTESTO", "DIAS_PROTESTO", "TituloPrazoProtesto", tpString},
    {"", "", "TituloCodBaixaDevolucao", tpString},
    {"", "", "TituloPrazoBaixa", tpString},
    {"", "", "TituloSacadorAvalista", tpString},
    {"", "", "TituloSacadorAvalistaEndereco", tpString},
    {"", "", "TituloSacadorAvalistaCidade", tpString},
    {"", "", "TituloSacadorAvalistaCEP", tpString},
    {"", "", "TituloSacadorAvalistaUF", tpString},
    {"", "", "TituloInscricaoSacadorAvalista", tpString},
    {"", "", "TituloEmissaoBoleto", tpString},
    {"", "", "TituloCategoria", tpString},
    {"", "", "TituloPostagemBoleto", tpString},
    {"", "", "TituloCodEmissaoBloqueto", tpString},
    {"", "", "TituloOutrosAcrescimos", tpString},
    {"", "", "TituloInformacoesAdicionais", tpString},
    {"", "", "TituloInstrucoes", tpString},
    {"", "", "TituloParcela", tpString},
    {"", "", "TituloVariacaoCarteira", tpString},
    {"", "", "TituloCodigoReferencia", tpString},
    {"", "", "TituloTipoCobranca", tpString},
};

// A catalogue with a single row: IndexOf("TIPO_IMPRESSAO_PLUGBOLETO") gives 0, while
// IndexOf("TipoImpressao") gives -1, because the API name is never searched.
constexpr Row TipoImpressao[] = {
    {"TIPO_IMPRESSAO_PLUGBOLETO", "TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger},
};

// The key carries the field name in these rows. Positions count from 0, so IndexOf("CedenteEmail")
// gives 10; a row inserted higher up moves every later position by one.
constexpr Row Cedente[] = {
    {"CedenteRazaoSocial", "", "", tpString},
    {"CedenteNomeFantasia", "", "", tpString},
    {"CedenteCPFCNPJ", "", "", tpString},
    {"CedenteEnderecoLogradouro", "", "", tpString},
    {"CedenteEnderecoNumero", "", "", tpString},
    {"CedenteEnderecoComplemento", "", "", tpString},
    {"CedenteEnderecoBairro", "", "", tpString},
    {"CedenteEnderecoCEP", "", "", tpString},
    {"CedenteEnderecoCidadeIBGE", "", "", tpString},
    {"CedenteTelefone", "", "", tpString},
    {"CedenteEmail", "", "", tpString},
};

// Numbers such as ContaNumero and ContaAgencia are declared as text, and only the last two rows
// are tpBoolean.
constexpr Row Conta[] = {
    {"ContaCodigoBanco", "", "", tpString},
    {"ContaAgencia", "", "", tpString},
    {"ContaAgenciaDV", "", "", tpString},
    {"ContaNumero", "", "", tpString},
    {"ContaNumeroDV", "", "", tpString},
    {"ContaTipo", "", "", tpString},
    {"ContaCodigoBeneficiario", "", "", tpString},
    {"ContaCodigoEmpresa", "", "", tpString},
    {"ContaValidacaoAtiva", "", "", tpBoolean},
    {"ContaImpressaoAtualizada", "", "", tpBoolean},
};

// The rows for the API id, key and secret only name fields; no value of theirs is stored here.
// IndexOf("Conta") gives 8 in this catalogue, since whole keys are compared and the longer names
// beside it do not match.
constexpr Row Convenio[] = {
    {"ConvenioNumero", "", "", tpString},
    {"ConvenioDescricao", "", "", tpString},
    {"ConvenioCarteira", "", "", tpString},
    {"ConvenioEspecie", "", "", tpString},
    {"ConvenioPadraoCNAB", "", "", tpString},
    {"ConvenioReiniciarDiariamente", "", "", tpBoolean},
    {"ConvenioNumeroRemessa", "", "", tpString},
    {"ConvenioUtilizaVan", "", "", tpBoolean},
    {"Conta", "", "", tpInteger},
    {"ConvenioDensidaDeRemessa", "", "", tpInteger},
    {"ConvenioApiId", "", "", tpString},
    {"ConvenioApiKey", "", "", tpString},
    {"ConvenioApiSecret", "", "", tpString},
    {"ConvenioEstacao", "", "", tpString},
    {"ConvenioNossoNumeroBanco", "", "", tpBoolean},
};
// clang-format on

template<std::size_t N> TCatalogoCampos *build(const Row (&rows)[N])
{
    // The array comes in by reference, so its length N is part of the type and the loop covers the
    // whole table. A new row needs no count or end marker to be changed.
    auto *catalogue = new TCatalogoCampos;
    for (const Row &row : rows) {
        // The catalogue takes ownership of the entry. fromUtf8 copies the text, so entries do not
        // point into the tables. VALOR is the 23rd row of Titulo and is therefore reached with
        // Entry(22).
        catalogue->AddObject(QString::fromUtf8(row.key),
                             new TDeDadosParaJSON(QString::fromUtf8(row.nomeColunaDataSet),
                                                  QString::fromUtf8(row.nomeColunaAPI), row.tipo));
    }
    // Ownership passes to the caller, which keeps the catalogue in a global pointer until release
    // deletes it.
    return catalogue;
}

// Takes the pointer itself by reference so that the global one, and not a copy, becomes null.
void release(TCatalogoCampos *&catalogue)
{
    // A catalogue that was never built or is already released is skipped, which makes a repeated
    // release harmless.
    if (!catalogue)
        return;
    // The destructor calls Clear as well; it then finds an empty list, so no entry is deleted
    // twice.
    catalogue->Clear();
    delete catalogue;
    catalogue = nullptr;
}

} // namespace

void korva_build_catalogues()
{
    // Without this return a second call would overwrite the pointers and lose the catalogues they
    // own.
    if (CatalogoTitulo)
        return;
    CatalogoTitulo = build(Titulo);
    CatalogoTipoImpressao = build(TipoImpressao);
    CatalogoCedente = build(Cedente);
    CatalogoConta = build(Conta);
    CatalogoConvenio = build(Convenio);
}

void korva_release_catalogues()
{
    // The order carries no meaning: entries hold only their own texts and kind, and no catalogue
    // refers to another.
    release(CatalogoTitulo);
    release(CatalogoTipoImpressao);
    release(CatalogoCedente);
    release(CatalogoConta);
    release(CatalogoConvenio);
}
