/*
 * Passes the arguments to process_main and returns its status.
 */
#include "lib/app.h"

int main(int argc, char** argv) { return brenvik::app::process_main(argc, argv); }
