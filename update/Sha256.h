#pragma once
// SHA-256 digests as 64 lower-case hexadecimal digits, on the Windows cryptography API.
// The empty string stands for any failure; a file's failure reasons go to standard
// output only, never to the log.
#include <cstddef>
#include <string>

std::string Sha256Hex(const void* bytes, size_t length);
// Reads the file through one fixed piece of memory, whatever the file's size.
std::string HashFileSha256(const std::wstring& path);
