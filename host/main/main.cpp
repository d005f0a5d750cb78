#include "host/zintel_expand.h"

int main(int argc, char** argv) { return zintel_expand_main(argc, argv); }
