// Read-only access to the registry of a Wine prefix, which stands in for the
// Windows registry: HKEY_LOCAL_MACHINE lives in system.reg, HKEY_CURRENT_USER
// in user.reg. Nothing here ever writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum Wine_Root { kWine_Local_Machine, kWine_Current_User };

// Value types as Windows numbers them.
constexpr uint32_t kReg_Sz = 1;
constexpr uint32_t kReg_Expand_Sz = 2;
constexpr uint32_t kReg_Binary = 3;
constexpr uint32_t kReg_Dword = 4;
constexpr uint32_t kReg_Multi_Sz = 7;

struct Wine_Reg_Value {
  std::string name;  // UTF-8; empty for the default value (@=)
  uint32_t type = 0;
  // String types: UTF-8 text without terminator (a multi-string keeps its
  // inner NULs). Other types: the raw bytes.
  std::string data;
};

struct Wine_Reg_Key {
  std::vector<Wine_Reg_Value> values;
};

// $WINEPREFIX, else $HOME/.wine; empty when neither is set.
std::string Wine_Prefix();

// Reads one key (backslash-separated, any letter case, relative to the
// file's root) from a registry file. 1 when the key is there (also when
// only its subkeys are written); its values (possibly none) go to out. 0
// for a missing key, file or header.
int Wine_Reg_Open_File(const std::string& native_file, std::string_view key, Wine_Reg_Key* out);
// The same on the current prefix's system.reg or user.reg.
int Wine_Reg_Open(Wine_Root root, std::string_view key, Wine_Reg_Key* out);

// The value of that name (UTF-8, ASCII letters in any case), or null.
const Wine_Reg_Value* Wine_Reg_Find_Value(const Wine_Reg_Key& key, std::string_view name);
bool Wine_Reg_Is_String(const Wine_Reg_Value& v);

// Maps a Windows path ("C:\users\...") to a native one through the
// prefix's dosdevices folder: the drive link is resolved, then every
// existing component takes its real spelling where only the letter case
// differs; the rest is kept as written. 0 for a path that is not absolute
// on a drive, or a drive the prefix does not know.
int Wine_Dos_To_Native(const std::string& prefix, std::string_view windows_path, std::string* native);
