// The character shader pair the graphics tiers switch between (CharacterToonShadow_Low).
Shader "CharacterToonShadow_Low" { }
