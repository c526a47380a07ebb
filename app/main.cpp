#include "app/entry.h"

int main(int argc, char** argv) { return vostrel::RunProgram(argc, argv); }
