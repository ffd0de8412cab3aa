#pragma once
// `barcode_form(text)`: a code in the barcode form, the one spelling codes are compared in
// (see barcode_form.c and web/src/products/barcodeFormRule.ts). The shop's barcode index is built on
// it, so every connection that writes item_barcodes must have it: the shop pool registers it on each
// connection as it opens (`shop_pool_options`). Deterministic, no state: any thread.

#include <sqlite3.h>

extern "C" int brenvik_register_barcode_form(sqlite3* db);
