/*
 * Hands the command line to startup::run and returns its result.
 */
#include "app_core/startup.hpp"

int main(int argc, char** argv) { return startup::run(argc, argv); }
