#pragma once

#include "UDeDadosParaJSON.h"

// Field catalogues of the bank-bill registration service's JSON interface:
// built at load, released at unload, unchanged in between.
extern TCatalogoCampos *CatalogoTitulo; // the bill, its payer, account and agreement
extern TCatalogoCampos *CatalogoTipoImpressao; // the print kind
extern TCatalogoCampos *CatalogoCedente; // the issuer
extern TCatalogoCampos *CatalogoConta; // the issuer's bank account
extern TCatalogoCampos *CatalogoConvenio; // the issuer's collection agreement

// Builds the five catalogues in order (nothing happens when they exist).
void korva_build_catalogues();
// Releases every entry of every catalogue, then the catalogues.
void korva_release_catalogues();
