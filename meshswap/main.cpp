/*
 * Passes the arguments and standard streams to runMeshswap and returns its exit code.
 */
#include <cstdio>

#include "meshswap/grid_swap.h"

int main(int argc, char** argv) { return meshswap::runMeshswap(argc, argv, stdout, stderr); }
