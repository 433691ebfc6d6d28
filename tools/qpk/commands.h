/*
 * commands.h - the commands of qpk.
 *
 * Every command is one function `int cmd_xxx(int argc, char **argv)` that
 * gets the arguments after "qpk" (argv[0] is the command's own name) and
 * returns the exit status. Adding a command: declare it here, add one line
 * to the table in main.cpp and its source file to CMakeLists.txt.
 */
#ifndef QVX_TOOLS_QPK_COMMANDS_H
#define QVX_TOOLS_QPK_COMMANDS_H

int cmd_create(int argc, char **argv);
int cmd_add(int argc, char **argv);
int cmd_ls(int argc, char **argv);
int cmd_cat(int argc, char **argv);
int cmd_extract(int argc, char **argv);
int cmd_rm(int argc, char **argv);
int cmd_mkdir(int argc, char **argv);
int cmd_info(int argc, char **argv);
int cmd_check(int argc, char **argv);
int cmd_index(int argc, char **argv);
int cmd_search(int argc, char **argv);
int cmd_keywords(int argc, char **argv);
int cmd_find(int argc, char **argv);
int cmd_import(int argc, char **argv);

#endif
