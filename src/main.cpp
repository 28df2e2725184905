// The program pellora.
#include <processentry.h>

int main(int argc, char** argv)
{
    return runProgram(argc, argv);
}
