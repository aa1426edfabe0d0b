# node-gyp's build of the package, run by scripts/build.js (`npm run
# build:addon`), which copies this file to a folder of its own beside a link
# to src/, so that every path here is relative to the package's root. It is
# not at the package's root: there, npm and pnpm would build it at install.
{
  # The source lists live in src/sources.gypi (strict JSON), which CMake reads
  # too: each source file is named there and nowhere else, and the platform's
  # files are chosen there once (torv_platform...).
  "includes": ["src/sources.gypi"],
  "variables": {
    # node-gyp's config.gypi gives the host's Node-API version; Node 7's
    # has none.
    "napi_build_version%": 0,
    # The Node-API version the Node-API module is built for: package.json's
    # binary.napi_versions, where the loader and the release tools read it.
    "torv_napi_version": "<!(node -p \"require('./package.json').binary.napi_versions[0]\")",
    # Whether to build the add-on (NAN), which a host without Node-API 8
    # needs, and a checkout's tests: scripts/build.js says (--torv_build_addon).
    "torv_build_addon%": "true"
  },
  # What every target shares: the platform's compiler settings, once.
  "target_defaults": {
    # Windows: our own delay-load hook (src/win/host_module_hook.cc) replaces
    # node-gyp's.
    "win_delay_load_hook": "false",
    "include_dirs": ["src/common", "<@(torv_platform_include)"],
    "conditions": [
      ["OS=='mac'", {
        "xcode_settings": {
          "GCC_SYMBOLS_PRIVATE_EXTERN": "YES",
          "MACOSX_DEPLOYMENT_TARGET": "11.0",
          "WARNING_CFLAGS": ["-Wall", "-Wextra"]
        }
      }],
      ["OS=='linux'", {
        "cflags": ["-Wall", "-Wextra"]
      }],
      # Hosts before Node 18 (interface version 108) ask for C++11 or C++14
      # in their common.gypi; the sources need C++17. Later hosts ask for
      # C++17 or C++20 themselves and keep their choice. The host's
      # settings come after these, so its standard is taken out rather than
      # outranked (the targets have no C sources that cflags would reach).
      ["OS!='win' and node_module_version < 108", {
        "cflags_cc/": [["exclude", "^-std="]],
        "cflags": ["-std=gnu++17"],
        "xcode_settings": { "CLANG_CXX_LANGUAGE_STANDARD": "gnu++17" }
      }]
    ]
  },
  "targets": [
    {
      "target_name": "torv_native",
      "variables": { "torv_bind_to_executable%": "true" },
      "conditions": [
        ["torv_build_addon!='true'", { "type": "none" }, {
          "sources": ["<@(torv_addon)", "<@(torv_common)", "<@(torv_platform)", "<@(torv_platform_addon)"],
          "include_dirs": [
            "<!(node -p \"require('path').relative('.', require('path').dirname(require.resolve('nan/nan.h')))\")"
          ],
          "conditions": [
            # Bound to the host executable: every host import delay-loaded
            # from node.exe, resolved by our hook in whatever executable hosts
            # the add-on. With -Dtorv_bind_to_executable=false the add-on
            # imports from the host's node.lib as it is (a host library such
            # as node.dll).
            ["OS=='win' and torv_bind_to_executable=='true'", {
              "sources": ["<@(torv_addon_win_hook)"],
              "msvs_settings": {
                "VCLinkerTool": {
                  "DelayLoadDLLs": ["node.exe"],
                  "AdditionalOptions": ["/ignore:4199"]
                }
              }
            }],
            ["OS=='linux'", {
              "cflags_cc": [
                "-fvisibility=hidden",
                "-isystem", "<(node_root_dir)/include/node",
                "-isystem", "<!(node -p \"require('path').dirname(require.resolve('nan/nan.h'))\")"
              ],
              "ldflags": ["-Wl,--as-needed"]
            }]
          ]
        }]
      ]
    },
    {
      # proclist, so that a source build (a git install, a host without a
      # prebuilt file) has `npx proclist` too, without CMake. Linked as
      # CMakeLists.txt links it.
      "target_name": "proclist",
      "type": "executable",
      "sources": ["<@(torv_proclist)", "<@(torv_common)", "<@(torv_platform)", "<@(torv_platform_proclist)"],
      "conditions": [
        ["OS=='linux'", {
          "ldflags": ["-static-libstdc++", "-static-libgcc", "-Wl,--gc-sections", "-s"],
          # Node's common.gypi exports every symbol for add-ons' sake; a
          # program needs none exported, and --gc-sections can drop them.
          "ldflags!": ["-rdynamic"]
        }]
      ]
    },
    {
      # The Node-API module: one build per platform and arch for every host
      # that loads Node-API modules (Node from 18 on, and others), with the
      # add-on's two functions and the process table (lib/load.js loads it),
      # on node-addon-api's headers. Built by the same node-gyp run, where
      # the host's headers give the Node-API version that package.json's
      # binary.napi_versions names (Node 7's give none: nothing then).
      "target_name": "torv_native_napi",
      "conditions": [
        ["napi_build_version < torv_napi_version", {
          "type": "none"
        }, {
          "sources": ["<@(torv_napi)", "<@(torv_common)", "<@(torv_platform)", "<@(torv_platform_addon)",
                      "<@(torv_platform_napi)", "<@(torv_platform_wait)"],
          "defines": ["NAPI_VERSION=<(torv_napi_version)"],
          "include_dirs": ["<!(node -p \"require('node-addon-api').include_dir\")"],
          "conditions": [
            # The settings of torv_native's Windows build (the cross build,
            # cmake/windows_addons.cmake, makes the shipped file; this is for
            # a source build with Visual Studio), bound to the host
            # executable by our hook as torv_native is.
            ["OS=='win'", {
              "sources": ["<@(torv_addon_win_hook)", "<@(torv_socket_records)"],
              "libraries": ["-lntdll.lib", "-ladvapi32.lib", "-lshell32.lib", "-liphlpapi.lib"],
              "msvs_settings": {
                "VCLinkerTool": {
                  "DelayLoadDLLs": ["node.exe"],
                  "AdditionalOptions": ["/ignore:4199"]
                }
              }
            }],
            ["OS=='mac'", {
              "sources": ["<@(torv_socket_records)"]
            }],
            ["OS=='linux'", {
              "cflags_cc": ["-fvisibility=hidden", "-isystem", "<(node_root_dir)/include/node"],
              "ldflags": ["-Wl,--as-needed"],
              # -O2, not the host's -O3: node-addon-api's error paths, inlined
              # into every call at -O3, doubled the module's bytes (the walk
              # reads /proc; it gains nothing from them).
              "configurations": {
                "Release": { "cflags!": ["-O3"], "cflags": ["-O2"] }
              }
            }]
          ]
        }]
      ]
    }
  ]
}
