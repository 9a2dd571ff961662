#pragma once

// Runs the executable `name` (without ".exe") that lies beside the running one, with this
// process's arguments after argv[0], its standard input, output and error, and its terminal,
// so that a prompt without echo works as it would in this process. Returns its exit code; on
// systems that can replace the running process (all but Windows) it does not return once the
// other executable runs. When it cannot be run, says why on stderr and returns 1.
int runSibling(const char *name, int argc, char **argv);
