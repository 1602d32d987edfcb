#pragma once
// The program's own storage for template documents (see document_nodes.cpp).

namespace kesto {

// From now on, the nodes of the documents jtf::read_json_file builds are
// carved from storage of their own, which is given back whole when a document
// is retired (see jtf::retire_document) and never block by block.
void carve_document_nodes();

}  // namespace kesto
