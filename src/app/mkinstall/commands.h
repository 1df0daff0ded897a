// The commands of the packer mkinstall. Each takes its arguments after the command word and
// returns the process exit code (2: bad arguments or unreadable input).
#pragma once

#include <string>
#include <vector>

namespace mkinstall {

using Args = std::vector<std::string>;

int CmdCheck(const Args& args);    // check SCRIPT|INSTALLER
int CmdLzw(const Args& args);      // lzw pack|unpack IN OUT
int CmdBuild(const Args& args);    // build [-o OUT] [--target linux|windows] [--stub PATH] SCRIPT
int CmdList(const Args& args);     // list INSTALLER
int CmdExtract(const Args& args);  // extract INSTALLER DIR
int CmdVerify(const Args& args);   // verify INSTALLER
// script [--dst DIR] [--info TEXT] [--shortcut FILE] [--start FILE] [--lower-folders]
//        [-o SCRIPT] FOLDER
int CmdScript(const Args& args);

// Prints the usage text to stderr and returns 2.
int Usage();

}  // namespace mkinstall
