#pragma once
// The commands of the plk tool. Each takes the arguments after its own
// name and returns the process exit status.
int runDump(int argc, char** argv);
int runInfo(int argc, char** argv);
int runPack(int argc, char** argv);
int runPlay(int argc, char** argv);
int runRender(int argc, char** argv);
