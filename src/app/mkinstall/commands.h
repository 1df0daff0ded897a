// The commands of the packer mkinstall. Each takes its arguments after the command word and
// returns the process exit code (2: bad arguments or unreadable input).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mkinstall {

using Args = std::vector<std::string>;

int CmdCheck(const Args& args);    // check [--strict] SCRIPT|INSTALLER
int CmdLzw(const Args& args);      // lzw pack|unpack IN OUT
// build [-o OUT] [--target linux|windows] [--stub PATH] [--quiet] [--strict] SCRIPT
int CmdBuild(const Args& args);
int CmdList(const Args& args);     // list INSTALLER
int CmdExtract(const Args& args);  // extract INSTALLER DIR
int CmdUnpack(const Args& args);   // unpack INSTALLER DIR
int CmdVerify(const Args& args);   // verify INSTALLER
// script [--name NAME] [--dst DIR] [--info TEXT] [--shortcut FILE] [--start FILE]
//        [--lower-folders] [-o SCRIPT] FOLDER
int CmdScript(const Args& args);

// Prints the usage text to stderr and returns 2.
int Usage();

class Installer;

// Prints the warnings about script on stderr, one "SHOWN_NAME:LINE: warning: TEXT" line each, in
// script order, and returns how many. Files read from disk at install time are looked for below
// folder (a host path); installer is the package being checked, or null for a script file
// (cmd_check.cpp).
std::size_t PrintScriptWarnings(const std::string& shown_name, const std::string& script,
                                const std::string& folder, const Installer* installer);

}  // namespace mkinstall
