/*
 * Process entry point: passes the arguments on and returns Main's exit status.
 */
#include "app/LumivexApp.h"

int main(int argc, char** argv) { return CLumivexApp::Main(argc, argv); }
