// String lists: singly linked nodes that each own a copy of a text. A new list is one node
// without text; the first text goes into that node, later texts into new nodes at the end.
// The keyword-file reader keeps its boundary names in one.
#pragma once

namespace tarnwick {

struct strlist {
    char* text;  // owned; null only in the first node of an empty list
    strlist* next;
};

// A node holding a copy of the text, or no text for null; null when memory runs out.
[[nodiscard]] strlist* strlist_new(const char* text);
// Stores a copy of the text in the first node when that holds none, else in a new node at
// the end; 1, or -1 when memory runs out or the list or the text is null.
int strlist_append(strlist* list, const char* text);
// Frees every node with its text; accepts null.
void strlist_free(strlist* list);

}  // namespace tarnwick
