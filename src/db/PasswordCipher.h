// Enciphered passwords in session files and the recent-connection store: DES (ECB) under a
// fixed 8-byte key derived at run time from a constant through MD5; the password's UTF-8
// bytes are padded with zero bytes to a multiple of 8 and every enciphered byte is written as
// two upper-case hexadecimal digits. This hides passwords from casual reading; it is not
// protection against anyone who has this program. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace veltrastor {

// "" for "". Raises Error "Error: the last char is NULL char." when the password ends with a
// zero byte (it could not be told from the padding).
std::string EncryptPassword(std::string_view plain);
// Digits in pairs, either case. Any other character, or a length that is not whole blocks,
// raises Error "Error: not a Hex String". Trailing zero bytes are removed.
std::string DecryptPassword(std::string_view hex);

}  // namespace veltrastor
