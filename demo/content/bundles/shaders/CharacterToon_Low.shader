// The character shader pair the graphics tiers switch between (CharacterToon_Low).
Shader "CharacterToon_Low" { }
