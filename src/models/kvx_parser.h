// The KVX dispatcher: reads a whole exchange file and hands each element to a handler chosen
// by its kind and name. A reader of one kind of file makes a parser with its context record,
// registers a handler per object class and per method name it understands, parses the file
// once and frees the parser. Values and braces go to three handlers of their own, which by
// default keep the file's variables in the parser's scoped symbol table; objects and methods
// without a handler are passed over. Handler names are kept in name tries that give each
// name a small id.
#pragma once

#include "cycle/base/owner.h"
#include "models/kvx_elem.h"
#include "models/kvx_symbols.h"

namespace tarnwick {

// 1 lets the parse go on; any other value stops it and becomes its result.
using kvx_handler = int (*)(kvx_elem* elem, kvx_symbols* symbols, void* context);
// Looks at the header once it was read and accepted; 1 lets the parse go on.
using kvx_header_check = int (*)(kvx_header* header);

struct name_trie;

// An empty trie; null when memory runs out.
[[nodiscard]] name_trie* name_trie_new();
// The id of the name, 0 when it is absent or empty (or the trie is null).
[[nodiscard]] int name_trie_find(const name_trie* trie, const char* name);
// The id of the name, adding it when absent (ids 1, 2, 3 ... in the order of adding); 0 for
// an empty name or a null trie, -1 when memory runs out.
int name_trie_add(name_trie* trie, const char* name);
// Frees all nodes; accepts null.
void name_trie_free(name_trie* trie);
using name_trie_owner = owner<name_trie, name_trie_free>;

struct kvx_parser;

// A parser with a fresh symbol table and no object or method handlers; a null handler stands
// for the default (value: kvx_symbol_set, open: kvx_scope_push, close: kvx_scope_pop). Null
// when memory runs out.
[[nodiscard]] kvx_parser* kvx_parser_new(void* context, kvx_handler on_value,
                                         kvx_handler on_open, kvx_handler on_close);
// Frees the symbol table, the tries, the handler arrays and the parser; accepts null.
void kvx_parser_free(kvx_parser* parser);
using kvx_parser_owner = owner<kvx_parser, kvx_parser_free>;

// Registers the handler (null: the default, which does nothing) for objects of the class
// name, replacing an earlier one: 1, or 0 for a null parser, an empty name or no memory.
int kvx_on_object(kvx_parser* parser, const char* name, kvx_handler handler);
// The same for methods.
int kvx_on_member(kvx_parser* parser, const char* name, kvx_handler handler);
// The parser's symbol table (owned by the parser); null for a null parser.
[[nodiscard]] kvx_symbols* kvx_parser_symbols(kvx_parser* parser);

// Reads the file and dispatches its elements: 1 when every handler returned 1 up to the end
// of the file or a syntax error, otherwise the first handler result other than 1 (or the
// header check's result); 0 for a null parser or when the file cannot be opened or its header
// is refused.
int kvx_parse_file(const char* path, kvx_parser* parser, kvx_header_check check);

}  // namespace tarnwick
