#pragma once
// The document arena: the program's bump allocator for the nodes of its
// documents (see document_arena.cpp). Linking document_arena.cpp replaces the
// global operator new and delete.

namespace kesto {

// From now on, the small blocks allocated while jtf builds a document (inside
// a jtf::DocumentStorageScope) are carved from the arena and live until the
// document is retired (jtf::retire_document) or the program exits.
void use_document_arena();

// Whether `block` was carved from the arena (for its tests).
bool document_arena_holds(const void* block);

}  // namespace kesto
