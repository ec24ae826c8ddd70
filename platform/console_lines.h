#pragma once

namespace lumora {

// Makes every console line leave the process as it is printed, whatever the console is: standard
// output line by line, standard error unbuffered. A script or a test that reads a program's output
// from a file or a pipe (waiting for "Waiting for a connection on port ...", say) then sees each
// line at once, not when a buffer of several kilobytes fills or the program ends. Called first in
// every program's main, before anything is printed.
void WriteConsoleLinesAtOnce();

}  // namespace lumora
