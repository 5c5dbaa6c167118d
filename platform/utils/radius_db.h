// The RADIUS server's databases of clients (access points and other NAS
// that may ask it) and of users, kept in the settings store.
//
// Clients: `radius_clientcount` records (absent: none); record i, from 0:
//   radius_client<i>_usable   "1" when the slot holds a client
//   radius_client<i>_ipaddr   the client's address (or network)
//   radius_client<i>_secret   the shared secret
// Users: `radius_usercount` records (absent: none); record i, from 0:
//   radius_user<i>_usable     "1" when the slot holds a user
//   radius_user<i>_name, radius_user<i>_passwd
//   radius_user<i>_downstream, radius_user<i>_upstream
//                             limits in kbit/s, 0 or absent for none
//   radius_user<i>_expiration days since 1 January 1970, 0 or absent for none
//   radius_user<i>_enabled    "1" when the user may log in
// A count that is no number from 0 to RADIUS_DB_MAX means the database
// cannot be read (logged): the load gives null. A limit or day that is no
// number reads as 0 (logged).
#pragma once

#include <string>
#include <vector>

constexpr int RADIUS_DB_MAX = 4096;

struct radiusclient {
    bool usable = false;
    std::string client;  // address
    std::string passwd;  // shared secret
};

struct radiusclientdb {
    int usercount = 0;  // number of records
    std::vector<radiusclient> users;
};

struct radiususer {
    bool usable = false;
    std::string user;
    std::string passwd;
    long downstream = 0;  // kbit/s
    long upstream = 0;    // kbit/s
    long expiration = 0;  // days since 1 January 1970
    bool enabled = false;
};

struct radiusdb {
    int usercount = 0;
    std::vector<radiususer> users;
};

// The databases as they stand now; null when they cannot be read. Released
// with the matching free (null is fine).
radiusclientdb *loadradiusclientdb();
void freeradiusclientdb(radiusclientdb *db);
radiusdb *loadradiusdb();
void freeradiusdb(radiusdb *db);
