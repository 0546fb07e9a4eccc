// The host program: everything lives in the application library.
#include "main/app_entry.h"

int main(int argc, char** argv) {
  return tessoraAppMain(argc, argv);
}
