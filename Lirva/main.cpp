/*
 * Hands the command line to LirvaApp::main and exits with its result.
 */
#include "App/LirvaApp.hpp"

int main(int argc, char** argv)
{
    return lirva::LirvaApp::main(argc, argv);
}
