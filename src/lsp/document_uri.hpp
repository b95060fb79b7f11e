// file: URIs of the protocol and the workstation paths they stand for.
#pragma once

#include <string>
#include <string_view>

namespace zelt::lsp {

// The path of a file: URI (percent-decoded); empty for any other URI or
// one that names no absolute path.
std::string path_of_uri(std::string_view uri);
// A file: URI for an absolute path, with the characters a URI cannot hold
// percent-encoded.
std::string uri_of_path(std::string_view path);
// A name for the run of a document without a file: the URI's last
// segment, cut to what a member name can be built from.
std::string untitled_source_name(std::string_view uri);

}  // namespace zelt::lsp
