/*
 * Hands the command line to RunBatch, whose result becomes the exit status.
 */
#include "app/batch.h"

int main(int argc, char** argv) { return vostrel::RunBatch(argc, argv); }
