// SPDX-License-Identifier: MIT
//
// The least program that does what absval does with its streams: one int
// read with std::cin, written back with std::cout and std::endl. Built with
// the same flags as absval, its cost is the floor that absval's own work
// stands on.
#include <iostream>

int main()
{
    int n = 0;
    std::cin >> n;
    std::cout << n << std::endl;
    return 0;
}
