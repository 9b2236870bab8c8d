// SPDX-License-Identifier: MIT
// The program each library's link check builds; see LinkCheck.cmake. It is never run.
int main() {
    return 0;
}
