/*
 * Defines an entry point that returns exit status 0 at once.
 */
#include "version/version.h"

int main() { return 0; }
